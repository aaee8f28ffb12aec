import { toast } from "../core/frame";

/** Copies text, then confirms with a toast; a refused or missing clipboard stays silent. */
export async function copyWithToast(text: string, confirmation: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    return;
  }
  toast.success(confirmation);
}
