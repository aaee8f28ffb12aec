// @vitest-environment node
// The storefront's procedures, their kinds and who may call them, as
// contract/procedures.json lists them. The service writes the same file from
// its registry, so the two sides cannot drift apart unnoticed. To write the
// file from this table: MORVIK_WRITE_CONTRACT=1 npx vitest run src/core/rpc/procedures
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";
import { procedureContract, type ContractEntry } from "../procedure-table";
import { storefrontProcedures } from ".";

const CONTRACT = fileURLToPath(new URL("../../../../../contract/procedures.json", import.meta.url));

type Contract = Record<string, ContractEntry>;

const readContract = (): Contract =>
  existsSync(CONTRACT) ? (JSON.parse(readFileSync(CONTRACT, "utf8")) as Contract) : {};

// The console's procedures are its own table's business.
const withoutStaff = (contract: Contract): Contract =>
  Object.fromEntries(Object.entries(contract).filter(([, entry]) => entry.access !== "staff"));

if (process.env.MORVIK_WRITE_CONTRACT === "1") {
  const staff = Object.entries(readContract()).filter(([, entry]) => entry.access === "staff");
  const entries = Object.entries({
    ...Object.fromEntries(staff),
    ...procedureContract(storefrontProcedures),
  });
  const sorted = Object.fromEntries(entries.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
  writeFileSync(CONTRACT, `${JSON.stringify(sorted, null, 2)}\n`);
}

it("lists every public and customer procedure of the service, with its kind and access", () => {
  expect(procedureContract(storefrontProcedures)).toEqual(withoutStaff(readContract()));
});
