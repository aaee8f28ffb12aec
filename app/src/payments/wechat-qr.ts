import type { QRCodeRenderersOptions } from "qrcode";

// The WeChat Pay code drawn in the page from the payment link, with the shop's
// mark in a white tile in its centre. Level H leaves enough redundancy for the
// covered modules.

export const WECHAT_QR_SIZE = 440;
const QUIET_ZONE_MODULES = 2;
const DARK = "#17221d";
const LIGHT = "#ffffff";
const TILE_OUTLINE = "#ecd7b5";

/** Where the centre tile and the mark inside it go, in canvas pixels. */
export function logoTile(size: number) {
  const tile = Math.round(size * 0.22);
  const inset = Math.round(tile * 0.14);
  return {
    tile,
    offset: Math.round((size - tile) / 2),
    radius: Math.round(tile * 0.18),
    inset,
    mark: tile - 2 * inset,
  };
}

/**
 * The shop's mark: goods stacked on a shelf under a small cloud, for 云栈铺
 * ("cloud stack shop"). Drawn in a unit square scaled to `size`.
 */
function shape(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, radius: number) {
  ctx.beginPath();
  if (typeof ctx.roundRect === "function") ctx.roundRect(x, y, w, h, radius);
  else ctx.rect(x, y, w, h);
}

function drawShopMark(ctx: CanvasRenderingContext2D, x: number, y: number, size: number): void {
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(size / 100, size / 100);

  ctx.fillStyle = "#0f766e";
  shape(ctx, 0, 0, 100, 100, 22);
  ctx.fill();

  ctx.fillStyle = "#ffffff";
  // The cloud: three overlapping circles on a flat base.
  ctx.beginPath();
  ctx.arc(38, 30, 10, 0, Math.PI * 2);
  ctx.arc(52, 25, 13, 0, Math.PI * 2);
  ctx.arc(65, 31, 9, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillRect(38, 30, 27, 10);

  // The stack: three boxes, widest at the bottom.
  const boxes = [
    { x: 33, y: 48, w: 34 },
    { x: 26, y: 61, w: 48 },
    { x: 19, y: 74, w: 62 },
  ];
  for (const box of boxes) {
    shape(ctx, box.x, box.y, box.w, 10, 3);
    ctx.fill();
  }
  ctx.restore();
}

function drawLogoTile(ctx: CanvasRenderingContext2D, size: number): void {
  const { tile, offset, radius, inset, mark } = logoTile(size);
  ctx.fillStyle = LIGHT;
  if (typeof ctx.roundRect === "function") {
    shape(ctx, offset, offset, tile, tile, radius);
    ctx.fill();
    ctx.lineWidth = 2;
    ctx.strokeStyle = TILE_OUTLINE;
    ctx.stroke();
  } else {
    ctx.fillRect(offset, offset, tile, tile);
  }
  drawShopMark(ctx, offset + inset, offset + inset, mark);
}

const WECHAT_QR_OPTIONS: QRCodeRenderersOptions = {
  width: WECHAT_QR_SIZE,
  margin: QUIET_ZONE_MODULES,
  errorCorrectionLevel: "H",
  color: { dark: DARK, light: LIGHT },
};

/** The code of `link` as a PNG data URL; rejects when the link cannot be drawn. */
export async function drawWechatQr(link: string): Promise<string> {
  // The encoder is fetched on first use; most pages never draw a code.
  const { toCanvas } = await import("qrcode");
  const canvas = document.createElement("canvas");
  await toCanvas(canvas, link, WECHAT_QR_OPTIONS);
  const ctx = canvas.getContext("2d");
  if (ctx) {
    try {
      drawLogoTile(ctx, WECHAT_QR_SIZE);
    } catch {
      // The code scans without the mark: draw it again plain over whatever was half drawn.
      await toCanvas(canvas, link, WECHAT_QR_OPTIONS);
    }
  }
  return canvas.toDataURL("image/png");
}

/** The crypto code: 256 pixels, a one-module quiet zone, default colours and level. */
export async function drawCryptoQr(uri: string): Promise<string> {
  const { toDataURL } = await import("qrcode");
  return toDataURL(uri, { width: 256, margin: 1 });
}
