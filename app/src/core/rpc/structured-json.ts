// Structured JSON: a value in plain JSON form plus annotations for what plain
// JSON cannot carry (undefined, big integers, dates, maps, sets, ...), and the
// places where one object instance recurs. The service reads and writes the
// same text, so the key orders and path forms here are part of the wire.

type TypeName = string | readonly [string, string];
/** `[type]` or `[type, sub-path annotations]` of a transformed value. */
export type AnnotationTree = [TypeName] | [TypeName, AnnotationMap];
export type AnnotationMap = { [path: string]: AnnotationTree };
export type ReferentialEqualities =
  { [path: string]: string[] } | [string[]] | [string[], { [path: string]: string[] }];

export interface StructuredJson {
  json: unknown;
  meta?: {
    values?: AnnotationTree | AnnotationMap;
    referentialEqualities?: ReferentialEqualities;
  };
}

type PathSegment = string | number;

const FORBIDDEN_KEYS = new Set(["__proto__", "constructor", "prototype"]);

function refuseForbiddenKey(key: PathSegment): void {
  if (typeof key === "string" && FORBIDDEN_KEYS.has(key)) {
    throw new Error(
      `Detected property ${key}. This is a prototype pollution risk, please remove it from your object.`,
    );
  }
}

const TYPED_ARRAYS = {
  Int8Array,
  Uint8Array,
  Uint8ClampedArray,
  Int16Array,
  Uint16Array,
  Int32Array,
  Uint32Array,
  Float32Array,
  Float64Array,
} as const;
type TypedArrayName = keyof typeof TYPED_ARRAYS;

function isTypedArrayName(name: unknown): name is TypedArrayName {
  return typeof name === "string" && Object.hasOwn(TYPED_ARRAYS, name);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null) return false;
  if (Object.prototype.toString.call(value) !== "[object Object]") return false;
  const proto: unknown = Object.getPrototypeOf(value);
  return proto === null || proto === Object.prototype;
}

// ---- paths ----

/** A "." inside a key is written as a backslash and a point. */
function escapeKey(key: string): string {
  return key.replace(/\./g, "\\.");
}

function stringifyPath(path: readonly PathSegment[]): string {
  return path.map((segment) => escapeKey(String(segment))).join(".");
}

function parsePath(text: string): string[] {
  const segments: string[] = [];
  let segment = "";
  for (let i = 0; i < text.length; i++) {
    const char = text[i];
    if (char === "\\" && text[i + 1] === ".") {
      segment += ".";
      i++;
    } else if (char === ".") {
      segments.push(segment);
      segment = "";
    } else {
      segment += char;
    }
  }
  segments.push(segment);
  return segments;
}

// ---- encoding ----

interface Transformed {
  type: TypeName;
  json: unknown;
}

/** Transformation of a value whose members are not walked. */
function transformLeaf(value: unknown): Transformed | undefined {
  switch (typeof value) {
    case "undefined":
      return { type: "undefined", json: null };
    case "bigint":
      return { type: "bigint", json: value.toString() };
    case "number":
      if (Number.isNaN(value)) return { type: "number", json: "NaN" };
      if (value === Infinity) return { type: "number", json: "Infinity" };
      if (value === -Infinity) return { type: "number", json: "-Infinity" };
      if (Object.is(value, -0)) return { type: "number", json: "-0" };
      return undefined;
    case "object":
      if (value instanceof Date && !Number.isNaN(value.getTime())) {
        return { type: "Date", json: value.toISOString() };
      }
      if (value instanceof RegExp) return { type: "regexp", json: String(value) };
      if (value instanceof URL) return { type: "URL", json: value.href };
      if (ArrayBuffer.isView(value) && !(value instanceof DataView)) {
        const name = value.constructor.name;
        if (isTypedArrayName(name)) {
          return { type: ["typed-array", name], json: Array.from(value as Uint8Array) };
        }
      }
      return undefined;
    default:
      return undefined;
  }
}

/** Transformation of a container whose members are walked in turn. */
function transformContainer(value: object): Transformed | undefined {
  if (value instanceof Set) return { type: "set", json: [...value] };
  if (value instanceof Map) return { type: "map", json: [...value.entries()] };
  if (value instanceof Error) return { type: "Error", json: { name: value.name, message: value.message } };
  return undefined;
}

function isContainer(value: unknown): value is object {
  return (
    isPlainObject(value) ||
    Array.isArray(value) ||
    value instanceof Map ||
    value instanceof Set ||
    value instanceof Error
  );
}

interface Walked {
  json: unknown;
  annotations?: AnnotationTree | AnnotationMap;
}

interface WalkState {
  /** Every path at which each object instance was met, in order of first meeting. */
  identities: Map<object, PathSegment[][]>;
  seen: Map<object, Walked>;
}

function walk(value: unknown, path: PathSegment[], ancestors: object[], state: WalkState): Walked {
  const isObject = typeof value === "object" && value !== null;
  if (isObject) {
    const paths = state.identities.get(value);
    if (paths) paths.push(path);
    else state.identities.set(value, [path]);
    const seen = state.seen.get(value);
    if (seen) return seen;
  }

  if (!isContainer(value)) {
    const transformed = transformLeaf(value);
    const walked: Walked = transformed
      ? { json: transformed.json, annotations: [transformed.type] }
      : { json: value };
    if (isObject) state.seen.set(value, walked);
    return walked;
  }

  // A cycle: the json holds null here and the referential equalities restore it.
  if (ancestors.includes(value)) return { json: null };

  const transformed = transformContainer(value);
  const source = (transformed ? transformed.json : value) as Record<string, unknown> | unknown[];
  const json: Record<string, unknown> | unknown[] = Array.isArray(source) ? [] : {};
  const inner: AnnotationMap = {};
  const members: [PathSegment, unknown][] = Array.isArray(source)
    ? Array.from(source, (member, index) => [index, member])
    : Object.entries(source);
  const innerAncestors = [...ancestors, value];
  for (const [key, member] of members) {
    refuseForbiddenKey(key);
    const child = walk(member, [...path, key], innerAncestors, state);
    (json as Record<string, unknown>)[key] = child.json;
    const escaped = escapeKey(String(key));
    if (Array.isArray(child.annotations)) {
      inner[escaped] = child.annotations;
    } else if (child.annotations) {
      for (const [subPath, tree] of Object.entries(child.annotations)) {
        inner[`${escaped}.${subPath}`] = tree;
      }
    }
  }

  const hasInner = Object.keys(inner).length > 0;
  let annotations: Walked["annotations"];
  if (transformed) annotations = hasInner ? [transformed.type, inner] : [transformed.type];
  else if (hasInner) annotations = inner;
  const walked: Walked = { json, annotations };
  state.seen.set(value, walked);
  return walked;
}

function referentialEqualities(identities: WalkState["identities"]): ReferentialEqualities | undefined {
  const others: { [path: string]: string[] } = {};
  let rootRecurrences: string[] | undefined;
  for (const paths of identities.values()) {
    if (paths.length < 2) continue;
    // The first path is the one with the fewest steps; ties keep walk order.
    const [first, ...rest] = [...paths].sort((a, b) => a.length - b.length) as [
      PathSegment[],
      ...PathSegment[][],
    ];
    const restText = rest.map(stringifyPath);
    if (first.length === 0) rootRecurrences = restText;
    else others[stringifyPath(first)] = restText;
  }
  const hasOthers = Object.keys(others).length > 0;
  if (rootRecurrences) return hasOthers ? [rootRecurrences, others] : [rootRecurrences];
  return hasOthers ? others : undefined;
}

export function toStructuredJson(value: unknown): StructuredJson {
  const state: WalkState = { identities: new Map(), seen: new Map() };
  const walked = walk(value, [], [], state);
  const result: StructuredJson = { json: walked.json };
  const equalities = referentialEqualities(state.identities);
  if (walked.annotations || equalities) {
    result.meta = {};
    if (walked.annotations) result.meta.values = walked.annotations;
    if (equalities) result.meta.referentialEqualities = equalities;
  }
  return result;
}

export function stringifyStructured(value: unknown): string {
  return JSON.stringify(toStructuredJson(value));
}

// ---- decoding ----

function untransform(type: unknown, json: unknown): unknown {
  if (Array.isArray(type)) {
    if (type.length === 2 && type[0] === "typed-array" && isTypedArrayName(type[1])) {
      return new TYPED_ARRAYS[type[1]](json as number[]);
    }
    throw new Error(`Unknown transformation: ${String(type)}`);
  }
  switch (type) {
    case "undefined":
      return undefined;
    case "bigint":
      return BigInt(json as string);
    case "Date":
      return new Date(json as string);
    case "regexp": {
      const text = String(json);
      const end = text.lastIndexOf("/");
      return new RegExp(text.slice(1, end), text.slice(end + 1));
    }
    case "set":
      return new Set(json as unknown[]);
    case "map":
      return new Map(json as [unknown, unknown][]);
    case "number":
      return Number(json);
    case "URL":
      return new URL(json as string);
    case "Error": {
      const fields = (json ?? {}) as { name?: unknown; message?: unknown };
      const error = new Error(String(fields.message ?? ""));
      const name = String(fields.name ?? "Error");
      // Not enumerable, like the name of a native error.
      if (name !== error.name)
        Object.defineProperty(error, "name", { value: name, writable: true, configurable: true });
      return error;
    }
    default:
      throw new Error(`Unknown transformation: ${String(type)}`);
  }
}

function nthMember<T>(members: Iterable<T>, index: number): T | undefined {
  let i = 0;
  for (const member of members) {
    if (i++ === index) return member;
  }
  return undefined;
}

function validatePath(path: readonly string[]): void {
  for (const segment of path) refuseForbiddenKey(segment);
}

function getDeep(root: unknown, path: readonly string[]): unknown {
  validatePath(path);
  let node = root;
  for (let i = 0; i < path.length; i++) {
    const key = path[i]!;
    if (node instanceof Set) {
      node = nthMember(node, Number(key));
    } else if (node instanceof Map) {
      const entry = nthMember(node.entries(), Number(key));
      node = Number(path[++i]) === 0 ? entry?.[0] : entry?.[1];
    } else {
      node = (node as Record<string, unknown>)[key];
    }
  }
  return node;
}

/** Replaces the value at `path` by `map(old value)`; returns the (possibly new) root. */
function setDeep(root: unknown, path: readonly string[], map: (value: unknown) => unknown): unknown {
  validatePath(path);
  if (path.length === 0) return map(root);

  let parent = root;
  let last = path.length - 1;
  for (let i = 0; i < last; i++) {
    const key = path[i]!;
    if (parent instanceof Set) {
      parent = nthMember(parent, Number(key));
    } else if (parent instanceof Map) {
      // A map entry is addressed by two segments: position, then 0 (key) or 1 (value).
      if (i === last - 1) {
        last = i;
        break;
      }
      const entry = nthMember(parent.entries(), Number(key));
      parent = Number(path[++i]) === 0 ? entry?.[0] : entry?.[1];
    } else {
      parent = (parent as Record<string, unknown>)[key];
    }
  }

  const key = path[last]!;
  if (Array.isArray(parent)) {
    parent[Number(key)] = map(parent[Number(key)]);
  } else if (parent instanceof Set) {
    // Rebuilt in place so that the member keeps its position.
    const members = [...parent];
    members[Number(key)] = map(members[Number(key)]);
    parent.clear();
    for (const member of members) parent.add(member);
  } else if (parent instanceof Map) {
    const entries = [...parent.entries()];
    const entry = entries[Number(key)];
    if (!entry) throw new Error(`No map entry at ${stringifyPath(path)}`);
    if (Number(path[last + 1]) === 0) entry[0] = map(entry[0]);
    else entry[1] = map(entry[1]);
    parent.clear();
    for (const [k, v] of entries) parent.set(k, v);
  } else if (typeof parent === "object" && parent !== null) {
    (parent as Record<string, unknown>)[key] = map((parent as Record<string, unknown>)[key]);
  } else {
    throw new Error(`No container at ${stringifyPath(path)}`);
  }
  return root;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Visits children before their container, so a map is built from restored members. */
function visitAnnotations(
  tree: unknown,
  visit: (type: unknown, path: string[]) => void,
  origin: string[] = [],
): void {
  if (Array.isArray(tree)) {
    const [type, children] = tree as [unknown, unknown];
    if (children !== undefined) {
      if (!isRecord(children)) throw new Error("Malformed annotations");
      for (const [key, child] of Object.entries(children)) {
        visitAnnotations(child, visit, [...origin, ...parsePath(key)]);
      }
    }
    visit(type, origin);
  } else if (isRecord(tree)) {
    for (const [key, child] of Object.entries(tree)) {
      if (!Array.isArray(child)) throw new Error("Malformed annotations");
      visitAnnotations(child, visit, [...origin, ...parsePath(key)]);
    }
  } else {
    throw new Error("Malformed annotations");
  }
}

function applyEqualities(root: unknown, equalities: unknown): unknown {
  const applyGroup = (paths: unknown, first: string) => {
    if (!Array.isArray(paths)) throw new Error("Malformed referential equalities");
    const instance = getDeep(root, parsePath(first));
    for (const path of paths) root = setDeep(root, parsePath(String(path)), () => instance);
  };
  if (Array.isArray(equalities)) {
    const [rootPaths, others] = equalities as [unknown, unknown];
    if (!Array.isArray(rootPaths)) throw new Error("Malformed referential equalities");
    for (const path of rootPaths) root = setDeep(root, parsePath(String(path)), () => root);
    if (others !== undefined) {
      if (!isRecord(others)) throw new Error("Malformed referential equalities");
      for (const [first, paths] of Object.entries(others)) applyGroup(paths, first);
    }
  } else if (isRecord(equalities)) {
    for (const [first, paths] of Object.entries(equalities)) applyGroup(paths, first);
  } else {
    throw new Error("Malformed referential equalities");
  }
  return root;
}

export function fromStructuredJson(structured: unknown): unknown {
  if (!isRecord(structured)) throw new Error("Structured JSON must be an object");
  let value = structured.json;
  const meta = structured.meta;
  if (meta === undefined || meta === null) return value;
  if (!isRecord(meta)) throw new Error("Malformed structured JSON meta");
  if (meta.values !== undefined) {
    visitAnnotations(meta.values, (type, path) => {
      value = setDeep(value, path, (json) => untransform(type, json));
    });
  }
  if (meta.referentialEqualities !== undefined) {
    value = applyEqualities(value, meta.referentialEqualities);
  }
  return value;
}

export function parseStructured(text: string): unknown {
  return fromStructuredJson(JSON.parse(text));
}
