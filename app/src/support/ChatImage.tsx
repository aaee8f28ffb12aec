import { useState } from "react";
import { BrokenImageIcon, Spinner } from "../app/components/icons";
import { serviceUrl } from "../core/service-addresses";

/** An attached picture: a spinner box while it loads, an error mark when it fails. */
export function ChatImage({ url, alt, onPreview }: { url: string; alt: string; onPreview: () => void }) {
  const [state, setState] = useState<"loading" | "loaded" | "failed">("loading");
  if (state === "failed") {
    return (
      <span
        role="img"
        aria-label={alt}
        className="flex size-24 items-center justify-center rounded-xl bg-slate-100 text-slate-400 dark:bg-slate-800 dark:text-slate-500"
      >
        <BrokenImageIcon size={28} strokeWidth={1.8} />
      </span>
    );
  }
  return (
    <button
      type="button"
      onClick={onPreview}
      className="relative block overflow-hidden rounded-xl bg-slate-100 dark:bg-slate-800"
    >
      {state === "loading" && (
        <span className="absolute inset-0 flex min-h-24 min-w-24 items-center justify-center text-slate-400">
          <Spinner />
        </span>
      )}
      <img
        src={serviceUrl(url)}
        alt={alt}
        onLoad={() => setState("loaded")}
        onError={() => setState("failed")}
        className={`block max-h-52 max-w-full rounded-xl object-contain ${state === "loading" ? "min-h-24 min-w-24 opacity-0" : ""}`}
      />
    </button>
  );
}
