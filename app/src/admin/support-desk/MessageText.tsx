import { Emoticon, splitMessageText } from "../../support";

/** A chat text with its emoticon codes as pictures, as the buyer sees it. */
export function MessageText({ text }: { text: string }) {
  return (
    <p className="support-text">
      {splitMessageText(text).map((part, index) =>
        part.kind === "text" ? (
          <span key={index}>{part.text}</span>
        ) : (
          <Emoticon key={index} entry={{ code: part.code, image: part.image, unicode: part.unicode }} />
        ),
      )}
    </p>
  );
}
