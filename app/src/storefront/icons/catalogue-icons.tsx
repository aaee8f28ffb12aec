import type { ReactNode } from "react";
import { Icon } from "../../app/components/icons";
import type { IconName } from "../catalogue/icon-names";

// The catalogue's icon set: simple line drawings on a 24-unit grid, stroked in
// the current text colour, each with a tint of its own for the tile behind it.

interface IconArt {
  /** Tint of the icon and its tile; mid-tones that read on light and dark. */
  tint: string;
  art: ReactNode;
}

const dot = (cx: number, cy: number, r = 1.1) => (
  <circle cx={cx} cy={cy} r={r} fill="currentColor" stroke="none" />
);

const PERSON: IconArt = {
  tint: "#64748b",
  art: (
    <>
      <circle cx="12" cy="12" r="9" />
      <circle cx="12" cy="10" r="3" />
      <path d="M6.5 18.4c1.2-2.3 3.2-3.6 5.5-3.6s4.3 1.3 5.5 3.6" />
    </>
  ),
};

const ICONS: Record<IconName, IconArt> = {
  instagram: {
    tint: "#e1306c",
    art: (
      <>
        <rect x="3.5" y="3.5" width="17" height="17" rx="5" />
        <circle cx="12" cy="12" r="4" />
        {dot(17, 7)}
      </>
    ),
  },
  telegram: {
    tint: "#229ed9",
    art: (
      <>
        <path d="M20.5 4 3.5 10.8l5.6 2.1L11 19l3.1-3.9 4.4 3.2z" />
        <path d="m9.1 12.9 8.4-6.1-6.5 8.3" />
      </>
    ),
  },
  twitter: {
    tint: "#1d9bf0",
    art: (
      <>
        <path d="M4.5 4.5h4l11 15h-4z" />
        <path d="M19 4.5 13.3 11M10.7 13 5 19.5" />
      </>
    ),
  },
  tiktok: {
    tint: "#fe2c55",
    art: (
      <>
        <path d="M13.5 3.5v11.8a3.3 3.3 0 1 1-3.3-3.3" />
        <path d="M13.5 3.5c.4 2.6 2.3 4.5 5 4.8" />
      </>
    ),
  },
  facebook: {
    tint: "#1877f2",
    art: (
      <>
        <circle cx="12" cy="12" r="9" />
        <path d="M15 7.5h-1.6A2.4 2.4 0 0 0 11 9.9V21" />
        <path d="M8.5 13h6" />
      </>
    ),
  },
  gmail: {
    tint: "#ea4335",
    art: (
      <>
        <rect x="3" y="5" width="18" height="14" rx="2.5" />
        <path d="M6 19V9l6 4.5L18 9v10" />
      </>
    ),
  },
  reddit: {
    tint: "#ff4500",
    art: (
      <>
        <ellipse cx="12" cy="14.5" rx="7.5" ry="5" />
        <path d="M12 9.5 13.3 4l4 1" />
        <circle cx="18.5" cy="5.3" r="1.3" />
        {dot(9.3, 14)}
        {dot(14.7, 14)}
        <path d="M9.5 16.8c1.6 1 3.4 1 5 0" />
      </>
    ),
  },
  linkedin: {
    tint: "#0a66c2",
    art: (
      <>
        <rect x="3.5" y="3.5" width="17" height="17" rx="3" />
        {dot(8.2, 7.8)}
        <path d="M8.2 10.5v6M11.8 16.5v-6M11.8 13.3a2.8 2.8 0 0 1 5.6 0v3.2" />
      </>
    ),
  },
  vk: {
    tint: "#0077ff",
    art: (
      <>
        <rect x="3" y="3" width="18" height="18" rx="5" />
        <path d="m6.5 9 2.7 6 2.7-6M14 9v6M14 12.2 17.5 9M14 12l3.5 3" />
      </>
    ),
  },
  discord: {
    tint: "#5865f2",
    art: (
      <>
        <path d="M7 6.5c3.3-1.3 6.7-1.3 10 0l2.5 9.3c-1.6 1.3-3.3 2-4.8 2.3l-1-1.8c-1.1.3-2.3.3-3.4 0l-1 1.8c-1.5-.3-3.2-1-4.8-2.3z" />
        {dot(9.4, 12.3, 1.3)}
        {dot(14.6, 12.3, 1.3)}
      </>
    ),
  },
  steam: {
    tint: "#2a75bb",
    art: (
      <>
        <circle cx="12" cy="12" r="9" />
        <circle cx="15.3" cy="9.2" r="2.6" />
        <circle cx="9" cy="15.2" r="1.9" />
        <path d="m3.6 13.4 3.7 1.4M10.6 14l3-2.7" />
      </>
    ),
  },
  gamepad: {
    tint: "#7c3aed",
    art: (
      <>
        <path d="M7.5 7.5h9a4.5 4.5 0 0 1 4.4 3.7l.6 3.9a2.6 2.6 0 0 1-4.5 2.2L15 15H9l-2 2.3a2.6 2.6 0 0 1-4.5-2.2l.6-3.9a4.5 4.5 0 0 1 4.4-3.7z" />
        <path d="M8 10.3v3.4M6.3 12h3.4" />
        {dot(15.3, 11)}
        {dot(17.2, 13)}
      </>
    ),
  },
  envelope: {
    tint: "#0891b2",
    art: (
      <>
        <rect x="3" y="5" width="18" height="14" rx="2.5" />
        <path d="m3.8 6.5 8.2 6.3 8.2-6.3" />
      </>
    ),
  },
  snapchat: {
    tint: "#eab308",
    art: (
      <path d="M12 3.5c2.9 0 4.9 2.1 4.9 5v2.3l1.9.4-1.7 1.5c.6 1.6 1.7 2.6 3 3-1 .8-2.3 1-3.2 1.1l-.4 1.7c-1.3-.2-2.7.1-4.5 1.3-1.8-1.2-3.2-1.5-4.5-1.3l-.4-1.7c-.9-.1-2.2-.3-3.2-1.1 1.3-.4 2.4-1.4 3-3l-1.7-1.5 1.9-.4V8.5c0-2.9 2-5 4.9-5z" />
    ),
  },
  twitch: {
    tint: "#9146ff",
    art: (
      <>
        <path d="M5 3.5h15v10.5l-4 4h-3.5l-3 3v-3H5z" />
        <path d="M11 7.5v4M15.5 7.5v4" />
      </>
    ),
  },
  pinterest: {
    tint: "#e60023",
    art: (
      <>
        <circle cx="12" cy="12" r="9" />
        <path d="M9.2 14.3c-.8-.6-1.2-1.6-1.2-2.7 0-2.5 2-4.3 4.4-4.3s4.1 1.7 4.1 4c0 2.5-1.4 4.3-3.3 4.3-1.1 0-1.8-.8-1.6-1.8l.8-3.3M11 15.5 9.8 20.6" />
      </>
    ),
  },
  quora: {
    tint: "#b92b27",
    art: (
      <>
        <circle cx="11.5" cy="11" r="7" />
        <path d="M12.5 14.5c1 2.7 2.7 4.6 5.8 4.3" />
      </>
    ),
  },
  yelp: {
    tint: "#d32323",
    art: (
      <>
        <path d="M12 10.5V3.8" />
        <path d="m10.6 12.3-6.3-2" />
        <path d="m11 14-3.9 5.4" />
        <path d="m13 14 3.9 5.4" />
        <path d="m13.4 12.3 6.3-2" />
        {dot(12, 12.6, 1.4)}
      </>
    ),
  },
  odnoklassniki: {
    tint: "#ee8208",
    art: (
      <>
        <circle cx="12" cy="7.5" r="3.8" />
        <path d="M7.8 13.5c2.6 1.8 5.8 1.8 8.4 0M12 15v1.5M8.5 20.5l3.5-4 3.5 4" />
      </>
    ),
  },
  iqiyi: {
    tint: "#00be06",
    art: (
      <>
        <rect x="3" y="5" width="18" height="13" rx="3" />
        <path d="M10 9v5.2l4.6-2.6z" />
        <path d="M8.5 21h7" />
      </>
    ),
  },
  "tencent-video": {
    tint: "#ff6a00",
    art: (
      <>
        <path d="M6.5 4.2c-.6-.3-1.3.1-1.3.8v14c0 .7.7 1.1 1.3.8l12.2-7a.9.9 0 0 0 0-1.6z" />
        <path d="M9.3 9v6l5.2-3z" />
      </>
    ),
  },
  "netease-music": {
    tint: "#e72d2c",
    art: (
      <>
        <circle cx="12" cy="12" r="9" />
        <path d="M10.5 15.5a2 2 0 1 1-2-2h2V8l5.5-1.5" />
      </>
    ),
  },
  "baidu-pan": {
    tint: "#2468f2",
    art: (
      <>
        <path d="M7 18.5a4 4 0 0 1-.6-8 6 6 0 0 1 11.5-1 4.5 4.5 0 0 1-.4 9z" />
        <path d="M12 10.5v5.5M9.8 13.8 12 16l2.2-2.2" />
      </>
    ),
  },
  zhihu: {
    tint: "#0084ff",
    art: (
      <>
        <rect x="3.5" y="3.5" width="17" height="17" rx="4" />
        <path d="M8 8.5h8l-8 7h8" />
      </>
    ),
  },
  chatgpt: {
    tint: "#10a37f",
    art: (
      <>
        <path d="M12 3.2 19.6 7.6v8.8L12 20.8l-7.6-4.4V7.6z" />
        <path d="M12 3.2v6M19.6 16.4 14.4 13.4M4.4 16.4l5.2-3" />
        <circle cx="12" cy="12" r="2.6" />
      </>
    ),
  },
  microsoft: {
    tint: "#0078d4",
    art: (
      <>
        <rect x="4" y="4" width="7.2" height="7.2" rx="1" />
        <rect x="12.8" y="4" width="7.2" height="7.2" rx="1" />
        <rect x="4" y="12.8" width="7.2" height="7.2" rx="1" />
        <rect x="12.8" y="12.8" width="7.2" height="7.2" rx="1" />
      </>
    ),
  },
  apple: {
    tint: "#6b7280",
    art: (
      <>
        <path d="M12 8c-1.6-1-4.6-1.1-6.1 1.1-1.8 2.7-.6 7 1.5 9.5 1 1.2 2 1.5 3 1 .9-.4 2.1-.4 3.2 0 1 .5 2 .2 3-1 1.5-1.8 2.5-4.5 2.3-6.8" />
        <path d="M18.9 11.8c-.2-1.2-.6-2.2-1.2-2.9-1.5-1.9-4.2-1.8-5.7-.9" />
        <path d="M12 8c0-2.1 1.1-3.7 3.2-4.3" />
      </>
    ),
  },
  youtube: {
    tint: "#ff0033",
    art: (
      <>
        <rect x="2.5" y="5.5" width="19" height="13" rx="4" />
        <path d="M10 9.3v5.4l4.7-2.7z" />
      </>
    ),
  },
};

function artFor(name: string): IconArt {
  return Object.hasOwn(ICONS, name) ? ICONS[name as IconName] : PERSON;
}

export interface CatalogueIconProps {
  name: string;
  size?: number;
  className?: string;
}

/** One icon of the set by name; any other name draws a generic person. */
export function CatalogueIcon({ name, size = 24, className }: CatalogueIconProps) {
  return (
    <Icon
      size={size}
      strokeWidth={1.7}
      data-icon={Object.hasOwn(ICONS, name) ? name : "person"}
      className={className}
    >
      {artFor(name).art}
    </Icon>
  );
}

/** The icon on a rounded tile tinted in the icon's colour. */
export function IconTile({ name, size, className = "" }: { name: string; size: number; className?: string }) {
  const { tint } = artFor(name);
  return (
    <span
      className={`inline-flex shrink-0 items-center justify-center ${className}`}
      style={{
        width: size,
        height: size,
        borderRadius: Math.round(size * 0.28),
        color: tint,
        background: `color-mix(in srgb, ${tint} 14%, transparent)`,
        boxShadow: `inset 0 0 0 1px color-mix(in srgb, ${tint} 22%, transparent)`,
      }}
    >
      <CatalogueIcon name={name} size={Math.round(size * 0.58)} />
    </span>
  );
}
