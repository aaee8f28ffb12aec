import { expect, it } from "vitest";
import { toast } from "sonner";
import { SUCCESS_TOAST_MS } from "./toasts";

it("gives success toasts a shorter life, also through the library's own import", () => {
  toast.success("已复制");
  toast.success("已保存", { duration: 6000 });
  toast.error("失败");
  const [copied, saved, failed] = toast.getHistory().slice(-3);
  expect(copied).toMatchObject({ type: "success", duration: SUCCESS_TOAST_MS });
  expect(saved).toMatchObject({ duration: 6000 });
  expect(failed).not.toHaveProperty("duration");
});
