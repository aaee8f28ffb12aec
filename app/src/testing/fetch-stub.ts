import { vi } from "vitest";

/** A request as the page handed it to fetch. */
export interface FetchedRequest {
  url: string;
  init: RequestInit | undefined;
}

export type FetchAnswer = (url: string, init: RequestInit | undefined) => Response | Promise<Response>;

/**
 * Replaces the page's fetch for the plain endpoints: every request is recorded
 * in order and answered by `answer` (by default 204 without a body).
 */
export function stubFetch(answer: FetchAnswer = () => new Response(null, { status: 204 })) {
  const requests: FetchedRequest[] = [];
  const fetch = vi.fn(async (input: string | URL | Request, init?: RequestInit) => {
    const url = String(input);
    requests.push({ url, init });
    return answer(url, init);
  });
  vi.stubGlobal("fetch", fetch);
  return { fetch, requests };
}
