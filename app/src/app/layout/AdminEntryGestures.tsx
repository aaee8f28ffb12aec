import { lazy, Suspense, useEffect } from "react";
import { ADMIN_PATH, isAdminKeyChord } from "../../core/frame/admin-entry";
import { useAppRouter, useCurrentPath } from "../../core/frame/use-app-router";
import { useRuntimeEnvironment } from "../../core/use-runtime-environment";

// Loaded only where it can run, the apps' home page: a browser never needs it.
const AdminPullGesture = lazy(() =>
  import("./AdminPullGesture").then((module) => ({ default: module.AdminPullGesture })),
);

/** The hidden ways into the console, in the desktop and mobile apps only: the key chord anywhere, the pull on the home page. */
export function AdminEntryGestures() {
  const { isDesktopApp, isMobileApp } = useRuntimeEnvironment();
  const path = useCurrentPath();
  const router = useAppRouter();
  const inApp = isDesktopApp || isMobileApp;

  useEffect(() => {
    if (!inApp) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isAdminKeyChord(event)) return;
      event.preventDefault();
      router.push(ADMIN_PATH);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [inApp, router]);

  if (!inApp || path !== "/") return null;
  return (
    <Suspense fallback={null}>
      <AdminPullGesture touch={isMobileApp} />
    </Suspense>
  );
}
