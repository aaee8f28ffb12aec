import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { RouterProvider } from "react-router/dom";
import { CustomerProvider } from "./account";
import { ThemeProvider } from "./app/components/theme-provider";
import { applyRootAttributes } from "./core/environment";
import { createAppRouter, prefetchPagesSoon } from "./routes";
import { LocaleProvider } from "./core/i18n";
import { createStorefrontRpc, RpcProvider } from "./core/rpc";
import "./index.css";

// The style sheet lays out each setting from these attributes, so they come before the first render.
applyRootAttributes();

const container = document.getElementById("root");
if (!container) throw new Error("#root 容器缺失,无法挂载云栈铺 App 前端");

const storefrontRpc = createStorefrontRpc();
const router = createAppRouter();

createRoot(container).render(
  <StrictMode>
    <RpcProvider rpc={storefrontRpc}>
      <LocaleProvider>
        <CustomerProvider>
          <ThemeProvider disableTransitionOnChange>
            <RouterProvider router={router} />
          </ThemeProvider>
        </CustomerProvider>
      </LocaleProvider>
    </RpcProvider>
  </StrictMode>,
);

prefetchPagesSoon();
