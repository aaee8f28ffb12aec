// @vitest-environment node
// The console calls only procedures the service registers, with the kind and
// access the service gives them. The table grows panel by panel, so it is held
// to the contract entry by entry rather than as a whole.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";
import { procedureContract, type ContractEntry } from "../../../core/rpc/procedure-table";
import { adminProcedures } from ".";

const CONTRACT = fileURLToPath(new URL("../../../../../contract/procedures.json", import.meta.url));

it("lists only procedures of the service, with their kinds and access", () => {
  const contract = JSON.parse(readFileSync(CONTRACT, "utf8")) as Record<string, ContractEntry>;
  for (const [name, entry] of Object.entries(procedureContract(adminProcedures))) {
    expect(contract[name], name).toEqual(entry);
  }
});
