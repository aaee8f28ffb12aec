import { mutation, query } from "../procedure-table";

/** Offered by the reference service in sandbox mode only: each returns its input. */
export const sandbox = {
  echo: query<unknown, unknown>("public"),
  echoWrite: mutation<unknown, unknown>("public"),
};
