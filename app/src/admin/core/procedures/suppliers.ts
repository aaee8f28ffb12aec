import { query } from "../../../core/rpc";

export interface ConsoleSupplier {
  id: number;
  code: string;
  name: string;
}

export const suppliers = {
  list: query<void, ConsoleSupplier[]>("staff"),
};
