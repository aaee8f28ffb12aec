// The skills panel's rules, kept apart from the screen: the search, the file
// tree, new files and folders, and what an import hands to upsertSkill.
import type { SkillFile, SkillSummary } from "../core/procedures";

export const SKILL_MAIN = "SKILL.md";
export const KEEP_FILE = ".gitkeep";

export function filterSkills(skills: readonly SkillSummary[], search: string): SkillSummary[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...skills];
  return skills.filter(
    (skill) => skill.name.toLowerCase().includes(needle) || skill.slug.toLowerCase().includes(needle),
  );
}

/** Back-slashes become "/", segments are trimmed, empty ones and "." and ".." dropped. */
export function normalisePath(name: string): string {
  return name
    .replace(/\\/g, "/")
    .split("/")
    .map((segment) => segment.trim())
    .filter((segment) => segment && segment !== "." && segment !== "..")
    .join("/");
}

export function joinPath(dir: string, name: string): string {
  return normalisePath(dir ? `${dir}/${name}` : name);
}

function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

function parentOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}

export interface TreeNode {
  name: string;
  path: string;
  kind: "dir" | "file";
  children: TreeNode[];
}

/** Directories before files, then by name; ".gitkeep" only makes its directory. */
export function buildTree(files: readonly SkillFile[]): TreeNode[] {
  const root: TreeNode = { name: "", path: "", kind: "dir", children: [] };
  const sorted = [...files].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  for (const file of sorted) {
    const parts = file.path.split("/");
    let node = root;
    parts.slice(0, -1).forEach((part, index) => {
      const path = parts.slice(0, index + 1).join("/");
      let child = node.children.find((c) => c.kind === "dir" && c.name === part);
      if (!child) {
        child = { name: part, path, kind: "dir", children: [] };
        node.children.push(child);
      }
      node = child;
    });
    const name = parts[parts.length - 1] ?? "";
    if (name !== KEEP_FILE) node.children.push({ name, path: file.path, kind: "file", children: [] });
  }
  const order = (nodes: TreeNode[]) => {
    nodes.sort((a, b) => (a.kind !== b.kind ? (a.kind === "dir" ? -1 : 1) : a.name.localeCompare(b.name)));
    nodes.forEach((n) => order(n.children));
  };
  order(root.children);
  return root.children;
}

export function allDirs(files: readonly SkillFile[]): string[] {
  const dirs = new Set<string>();
  for (const file of files) {
    for (let dir = parentOf(file.path); dir; dir = parentOf(dir)) dirs.add(dir);
  }
  return [...dirs].sort();
}

/** "SKILL.md" when present, else the first file shown. */
export function initialSelection(files: readonly SkillFile[]): string | null {
  if (files.some((f) => f.path === SKILL_MAIN)) return SKILL_MAIN;
  const shown = files.filter((f) => baseName(f.path) !== KEEP_FILE).map((f) => f.path);
  return shown.sort()[0] ?? null;
}

export type Added =
  { files: SkillFile[]; path: string } | { error: "fileExists" | "dirExists"; path: string };

/** The files without the ".gitkeep" of the directory a new entry goes into. */
function withoutKeep(files: readonly SkillFile[], dir: string): SkillFile[] {
  return files.filter((f) => f.path !== joinPath(dir, KEEP_FILE));
}

export function addFile(files: readonly SkillFile[], dir: string, name: string): Added | null {
  const path = joinPath(dir, name);
  if (!path) return null;
  if (files.some((f) => f.path === path)) return { error: "fileExists", path };
  if (allDirs(files).includes(path)) return { error: "dirExists", path };
  return { files: [...withoutKeep(files, parentOf(path)), { path, type: "text", content: "" }], path };
}

export function addDir(files: readonly SkillFile[], dir: string, name: string): Added | null {
  const path = joinPath(dir, name);
  if (!path) return null;
  if (allDirs(files).includes(path)) return { error: "dirExists", path };
  if (files.some((f) => f.path === path)) return { error: "fileExists", path };
  const keep = joinPath(path, KEEP_FILE);
  return { files: [...withoutKeep(files, parentOf(path)), { path: keep, type: "text", content: "" }], path };
}

/** An uploaded file's entry; it replaces the directory's ".gitkeep". */
export function addUploaded(files: readonly SkillFile[], entry: SkillFile): SkillFile[] {
  return [...withoutKeep(files, parentOf(entry.path)), entry];
}

export function removeFile(files: readonly SkillFile[], path: string): SkillFile[] {
  if (path === SKILL_MAIN) return [...files];
  return files.filter((f) => f.path !== path);
}

export function sizeInKb(size: number | undefined): number {
  return Math.round((size ?? 0) / 1024);
}

/** What an import endpoint replied, as upsertSkill's fields; null without files. */
export function importedFields(body: Record<string, unknown> | null) {
  if (!body || !Array.isArray(body.files)) return null;
  return {
    name: typeof body.name === "string" && body.name.trim() ? body.name : "imported skill",
    description: typeof body.description === "string" ? body.description : "",
    files: body.files as SkillFile[],
  };
}
