// The AccsMarket endpoints as the panel calls them, through the console's
// fetch (it adds the admin token). Lists arrive as JSON arrays, which the
// shared helpers do not read, so this reads bodies itself.
import { serviceUrl } from "../../core/service-addresses";
import { followStream, type StreamEvent } from "../core/event-stream";

type Fetch = typeof fetch;

export interface Answer<T = Record<string, unknown>> {
  ok: boolean;
  status: number;
  body: T | null;
}

async function read<T>(response: Response): Promise<Answer<T>> {
  let body: unknown = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  return { ok: response.ok, status: response.status, body: (body ?? null) as T | null };
}

export async function accsGet<T = Record<string, unknown>>(
  fetchImpl: Fetch,
  path: string,
): Promise<Answer<T>> {
  return read<T>(await fetchImpl(serviceUrl(path), { cache: "no-store" }));
}

export async function accsPost<T = Record<string, unknown>>(
  fetchImpl: Fetch,
  path: string,
  body?: unknown,
): Promise<Answer<T>> {
  return read<T>(
    await fetchImpl(serviceUrl(path), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body ?? {}),
    }),
  );
}

export async function accsDelete(fetchImpl: Fetch, path: string): Promise<Answer> {
  return read(await fetchImpl(serviceUrl(path), { method: "DELETE" }));
}

export interface LoginOutcome {
  result: Record<string, unknown> | null;
  error: string | null;
}

/** Posts a login and follows its event stream; `onProgress` sees each stage. */
export async function accsLogin(
  fetchImpl: Fetch,
  body: { email: string; password?: string },
  onProgress: (step: string, phase: string) => void,
): Promise<LoginOutcome> {
  let result: Record<string, unknown> | null = null;
  let error: string | null = null;
  const take = ({ event, data }: StreamEvent) => {
    if (event === "progress") onProgress(String(data["step"] ?? ""), String(data["phase"] ?? ""));
    else if (event === "result") result = data;
    else if (event === "error") error = String(data["message"] ?? "");
  };
  try {
    const response = await fetchImpl(serviceUrl("/api/accsmarket/login"), {
      method: "POST",
      headers: { "Content-Type": "application/json", accept: "text/event-stream" },
      body: JSON.stringify(body),
    });
    const outcome = await followStream(response, ["result", "error"], take);
    if (outcome.kind === "refused") return { result: null, error: outcome.error ?? `HTTP ${outcome.status}` };
    if (outcome.kind !== "finished" && !result) error = error ?? "network";
  } catch {
    if (!result) error = error ?? "network";
  }
  return { result, error };
}
