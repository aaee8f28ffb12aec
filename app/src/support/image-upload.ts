import { readJsonReply } from "../core/http";
import { serviceUrl } from "../core/service-addresses";

export function uploadPath(sessionId: string): string {
  return `/api/support/upload?sessionId=${encodeURIComponent(sessionId)}`;
}

/** Stores an image for the session; its address, or null when the upload failed. */
export async function uploadChatImage(
  sessionId: string,
  file: Blob,
  fetchImpl: typeof fetch = (...args) => globalThis.fetch(...args),
): Promise<string | null> {
  try {
    const reply = await readJsonReply(
      await fetchImpl(serviceUrl(uploadPath(sessionId)), {
        method: "POST",
        headers: { "content-type": file.type },
        body: file,
      }),
    );
    const url = reply.ok ? reply.body?.url : null;
    return typeof url === "string" && url ? url : null;
  } catch {
    return null;
  }
}
