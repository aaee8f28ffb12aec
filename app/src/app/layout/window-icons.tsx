import type { ReactNode } from "react";

// The title bar's window buttons use thin strokes on a 10-unit grid, like the system's own.
function WindowIcon({ children }: { children: ReactNode }) {
  return (
    <svg
      width="10"
      height="10"
      viewBox="0 0 10 10"
      fill="none"
      stroke="currentColor"
      strokeWidth="1"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export const WindowMinimizeIcon = () => (
  <WindowIcon>
    <path d="M0 5.5h10" />
  </WindowIcon>
);

export const WindowMaximizeIcon = () => (
  <WindowIcon>
    <rect x="0.5" y="0.5" width="9" height="9" />
  </WindowIcon>
);

export const WindowRestoreIcon = () => (
  <WindowIcon>
    <rect x="0.5" y="2.5" width="7" height="7" />
    <path d="M2.5 2.5v-2h7v7h-2" />
  </WindowIcon>
);

export const WindowCloseIcon = () => (
  <WindowIcon>
    <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" />
  </WindowIcon>
);
