import { DesktopChrome } from "../app/layout";

// Placeholder console until the admin entry lands; signed out, so the desktop sidebar stays hidden.
export function AdminEntry() {
  return (
    <>
      <DesktopChrome admin={{ loggedIn: false }} />
      <main className="admin-console" data-page="admin" />
    </>
  );
}
