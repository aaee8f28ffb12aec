import { toast } from "sonner";

export const SUCCESS_TOAST_MS = 2000;
export const TOAST_MS = 4000;

// The toast library has one lifetime for every kind; successes should leave sooner.
// Wrapping its success call here holds for every screen that calls it, however it imports it.
const showSuccess = toast.success;
toast.success = (message, data) => showSuccess(message, { duration: SUCCESS_TOAST_MS, ...data });

export { toast };
