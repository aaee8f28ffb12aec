import ReactMarkdown, { defaultUrlTransform, type Components } from "react-markdown";

// Product descriptions and account details come from the catalogue as
// Markdown. Raw HTML inside them is shown as text, never rendered, and link
// and image addresses keep only relative ones and the http, https, irc, ircs,
// mailto and xmpp schemes (the renderer's defaults; spelled out so they stay).

const components: Components = {
  h1: ({ children }) => <h3 className="text-lg font-semibold">{children}</h3>,
  h2: ({ children }) => <h3 className="text-base font-semibold">{children}</h3>,
  h3: ({ children }) => <h4 className="font-semibold">{children}</h4>,
  ul: ({ children }) => <ul className="list-disc space-y-1 pl-5">{children}</ul>,
  ol: ({ children }) => <ol className="list-decimal space-y-1 pl-5">{children}</ol>,
  a: ({ href, children }) => {
    // External pages open beside the shop rather than replacing it.
    const external = !!href && /^https?:/i.test(href);
    return (
      <a
        href={href}
        className="text-blue-600 underline underline-offset-2 dark:text-blue-400"
        {...(external && { target: "_blank", rel: "noopener noreferrer" })}
      >
        {children}
      </a>
    );
  },
  code: ({ children }) => (
    <code className="rounded bg-slate-100 px-1 py-0.5 font-mono text-[0.85em] dark:bg-slate-800">
      {children}
    </code>
  ),
  pre: ({ children }) => (
    <pre className="overflow-x-auto rounded-lg bg-slate-100 p-3 text-xs dark:bg-slate-800 [&_code]:bg-transparent [&_code]:p-0">
      {children}
    </pre>
  ),
  blockquote: ({ children }) => (
    <blockquote className="border-l-4 border-slate-200 pl-3 text-slate-500 dark:border-slate-700 dark:text-slate-400">
      {children}
    </blockquote>
  ),
  img: ({ src, alt }) => <img src={src} alt={alt ?? ""} className="max-w-full rounded-lg" loading="lazy" />,
  hr: () => <hr className="border-slate-200 dark:border-slate-700" />,
};

export function Markdown({ text }: { text: string }) {
  return (
    <div
      className="space-y-3 text-sm leading-relaxed break-words text-slate-700 dark:text-slate-300"
      data-shop-text=""
    >
      <ReactMarkdown components={components} skipHtml={false} urlTransform={defaultUrlTransform}>
        {text}
      </ReactMarkdown>
    </div>
  );
}
