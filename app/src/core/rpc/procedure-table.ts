// A procedure table: procedures by router and name, each a query or a
// mutation with its input and result types and who may call it. The table is
// plain data, so its procedures can be listed and compared with the
// service's; the bindings take their types from it. The storefront and the
// console each have their own.

export type ProcedureKind = "query" | "mutation";

/** Who may call a procedure: anyone, a logged-in customer (`sessionToken` in the input), or staff. */
export type Access = "public" | "customer" | "staff";

export interface Procedure<Kind extends ProcedureKind = ProcedureKind, Input = unknown, Output = unknown> {
  kind: Kind;
  access: Access;
  /** Carries the types only; never set. */
  types?: { input: Input; output: Output };
}

export type Query<Input, Output> = Procedure<"query", Input, Output>;
export type Mutation<Input, Output> = Procedure<"mutation", Input, Output>;

/** What a customer procedure's input carries: the login session's token. */
export interface LoginSessionInput {
  sessionToken: string;
}

// A customer procedure must take the login session's token.
export function query<Input extends LoginSessionInput, Output>(access: "customer"): Query<Input, Output>;
export function query<Input, Output>(access: "public" | "staff"): Query<Input, Output>;
export function query<Input, Output>(access: Access): Query<Input, Output> {
  return { kind: "query", access };
}

export function mutation<Input extends LoginSessionInput, Output>(
  access: "customer",
): Mutation<Input, Output>;
export function mutation<Input, Output>(access: "public" | "staff"): Mutation<Input, Output>;
export function mutation<Input, Output>(access: Access): Mutation<Input, Output> {
  return { kind: "mutation", access };
}

export type ProcedureTable = Record<string, Record<string, Procedure>>;

type RouterName<Table> = keyof Table & string;

/** "router.procedure" of every procedure of the given kind. */
export type ProcedurePath<Table extends ProcedureTable, Kind extends ProcedureKind = ProcedureKind> = {
  [R in RouterName<Table>]: {
    [P in keyof Table[R] & string]: Table[R][P] extends { kind: Kind } ? `${R}.${P}` : never;
  }[keyof Table[R] & string];
}[RouterName<Table>];

export type ProcedureAt<
  Table extends ProcedureTable,
  Path extends string,
> = Path extends `${infer R}.${infer P}`
  ? R extends RouterName<Table>
    ? P extends keyof Table[R]
      ? Table[R][P]
      : never
    : never
  : never;

export type InputOf<Table extends ProcedureTable, Path extends string> =
  ProcedureAt<Table, Path> extends Procedure<ProcedureKind, infer I, unknown> ? I : never;
export type OutputOf<Table extends ProcedureTable, Path extends string> =
  ProcedureAt<Table, Path> extends Procedure<ProcedureKind, unknown, infer O> ? O : never;

/** One line of the procedure contract shared with the service. */
export interface ContractEntry {
  access: Access;
  kind: ProcedureKind;
}

/** Every procedure of a table by "router.procedure", sorted by name, with its access and kind. */
export function procedureContract(table: ProcedureTable): Record<string, ContractEntry> {
  const entries = Object.entries(table).flatMap(([router, procedures]) =>
    Object.entries(procedures).map(
      ([name, { access, kind }]) => [`${router}.${name}`, { access, kind }] as [string, ContractEntry],
    ),
  );
  return Object.fromEntries(entries.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}
