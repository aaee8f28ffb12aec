/** The console's monogram: the first character of the shop's name on the accent colour. */
export function BrandMonogram() {
  return (
    <span className="admin-monogram" aria-hidden="true">
      云
    </span>
  );
}

/** A speech bubble in Lark's blue. */
export function LarkIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path
        fill="#3370FF"
        d="M12 3C6.5 3 2 6.6 2 11.1c0 2.5 1.4 4.8 3.6 6.3L5 21l3.9-2.1c1 .3 2 .4 3.1.4 5.5 0 10-3.6 10-8.1S17.5 3 12 3z"
      />
    </svg>
  );
}
