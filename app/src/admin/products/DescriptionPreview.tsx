import ReactMarkdown from "react-markdown";

/** A description rendered as buyers read it; raw HTML stays text. */
export function DescriptionPreview({ text }: { text: string }) {
  return (
    <div className="products-markdown">
      <ReactMarkdown>{text}</ReactMarkdown>
    </div>
  );
}
