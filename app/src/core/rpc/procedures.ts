// The procedure catalogue: every procedure the front end calls, by router and
// procedure name, with its kind and its input and result types. Screens reach
// procedures only through bindings typed from this table; add a procedure here
// before using it.

export interface Query<Input, Output> {
  kind: "query";
  input: Input;
  output: Output;
}

export interface Mutation<Input, Output> {
  kind: "mutation";
  input: Input;
  output: Output;
}

export type Procedure = Query<unknown, unknown> | Mutation<unknown, unknown>;

/** A platform category of the catalogue (`categories.publicList`). */
export interface PlatformCategory {
  code: string;
  icon?: string | null;
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
}

/** One product of `unifiedProducts.baseProducts`. */
export interface CatalogueItem {
  id: string;
  title: string;
  titleEn?: string | null;
  category?: string | null;
  subcategory?: string | null;
  payType?: string | null;
  icon?: string | null;
  totalStock: number;
  minPrice: number;
  maxPrice?: number | null;
  source?: string | null;
  rating?: number | null;
  rejectRate?: number | null;
}

export interface BaseProducts {
  items: CatalogueItem[];
  /** Yuan per US dollar. */
  rate?: number | null;
  auditMode?: boolean | null;
}

export interface RpcCatalogue {
  categories: {
    publicList: Query<void, PlatformCategory[]>;
  };
  unifiedProducts: {
    baseProducts: Query<void, BaseProducts>;
  };
  /** Offered by the reference service in sandbox mode only: each returns its input. */
  sandbox: {
    echo: Query<unknown, unknown>;
    echoWrite: Mutation<unknown, unknown>;
  };
}

export type ProcedureKind = Procedure["kind"];
type RouterName = keyof RpcCatalogue & string;

/** "router.procedure" of every procedure of the given kind. */
export type ProcedurePath<Kind extends ProcedureKind = ProcedureKind> = {
  [R in RouterName]: {
    [P in keyof RpcCatalogue[R] & string]: RpcCatalogue[R][P] extends { kind: Kind } ? `${R}.${P}` : never;
  }[keyof RpcCatalogue[R] & string];
}[RouterName];

export type ProcedureAt<Path extends string> = Path extends `${infer R}.${infer P}`
  ? R extends RouterName
    ? P extends keyof RpcCatalogue[R]
      ? RpcCatalogue[R][P]
      : never
    : never
  : never;

export type InputOf<Path extends string> = ProcedureAt<Path> extends { input: infer I } ? I : never;
export type OutputOf<Path extends string> = ProcedureAt<Path> extends { output: infer O } ? O : never;
