import { expect, it } from "vitest";

it("refuses to start without the #root container", async () => {
  document.body.innerHTML = "";
  await expect(import("./main")).rejects.toThrow("#root 容器缺失,无法挂载云栈铺 App 前端");
  expect(document.body.innerHTML).toBe("");
});
