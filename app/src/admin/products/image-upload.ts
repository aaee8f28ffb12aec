// Posting a picture file to the console's upload endpoint.
import { serviceUrl } from "../../core/service-addresses";

/** The stored picture's address, or the error to show (null: use the caller's fallback). */
export async function uploadImage(
  fetchImpl: typeof fetch,
  file: File,
): Promise<{ url: string } | { error: string | null }> {
  try {
    const response = await fetchImpl(
      serviceUrl(`/api/admin/images/upload?filename=${encodeURIComponent(file.name)}`),
      { method: "POST", body: file, headers: { "Content-Type": file.type || "application/octet-stream" } },
    );
    const body = (await response.json().catch(() => null)) as { url?: unknown; error?: unknown } | null;
    if (response.ok && typeof body?.url === "string") return { url: body.url };
    return { error: typeof body?.error === "string" && body.error ? body.error : null };
  } catch {
    return { error: null };
  }
}
