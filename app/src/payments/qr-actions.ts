import type { MediaPlugin, PaymentPlugins } from "./mobile-plugins";

// Saving the drawn WeChat QR code to the photo album and switching to WeChat,
// so the buyer can scan the code from the album inside WeChat.

export const QR_ALBUM = "云栈铺";
export const WECHAT_URL = "weixin://";
const FAILURE_MESSAGE_LENGTH = 80;

export function qrFileName(orderId: string | null | undefined): string {
  return `morvik-pay-${orderId || "order"}`;
}

/** Saving needs the locally drawn code and a plugin that can save it. */
export function canSaveQr(drawnImage: string | null, plugins: PaymentPlugins): boolean {
  return !!drawnImage && !!(plugins.PhotoSaver?.save || plugins.Media?.savePhoto);
}

/** The major Android version named by a user agent; null elsewhere. */
export function androidMajorVersion(userAgent: string): number | null {
  const match = /Android\s+(\d+)/i.exec(userAgent);
  return match ? Number(match[1]) : null;
}

function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "string") return failure;
  const message = (failure as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : "";
}

async function albumIdentifier(media: MediaPlugin): Promise<string | undefined> {
  try {
    await media.createAlbum?.({ name: QR_ALBUM });
  } catch {
    // It may exist already.
  }
  try {
    const folder = (await media.getAlbumsPath?.())?.path?.replace(/\/+$/, "");
    if (folder) return `${folder}/${QR_ALBUM}`;
  } catch {
    // Look the album up by name instead.
  }
  try {
    const albums = (await media.getAlbums?.())?.albums ?? [];
    return albums.find((album) => album.name === QR_ALBUM)?.identifier;
  } catch {
    return undefined;
  }
}

export type SaveResult = { saved: true } | { saved: false; message: string };

/**
 * Saves a PNG data URL to the shop's album. The photo saver comes first; the
 * media plugin is the fallback where there is no photo saver, and on Android 9
 * and older, where the photo saver cannot write to shared albums.
 */
export async function saveQrToAlbum(
  dataUrl: string,
  fileName: string,
  plugins: PaymentPlugins,
  userAgent: string,
): Promise<SaveResult> {
  const failures: unknown[] = [];
  const save = plugins.PhotoSaver?.save?.bind(plugins.PhotoSaver);
  if (save) {
    try {
      await save({ dataUrl, fileName, album: QR_ALBUM });
      return { saved: true };
    } catch (failure) {
      failures.push(failure);
    }
  }
  const media = plugins.Media;
  const android = androidMajorVersion(userAgent);
  if (media?.savePhoto && (!save || (android !== null && android <= 9))) {
    try {
      const albumId = await albumIdentifier(media);
      await media.savePhoto({ path: dataUrl, albumIdentifier: albumId, fileName });
      return { saved: true };
    } catch (failure) {
      failures.push(failure);
    }
  }
  return {
    saved: false,
    message: failures.length ? messageOf(failures[0]).slice(0, FAILURE_MESSAGE_LENGTH) : "",
  };
}

/** The failure text, with the plugin's own message in brackets when it gave one. */
export function saveFailureText(failText: string, message: string): string {
  return message ? `${failText}(${message})` : failText;
}

/** Switches to WeChat; false when the shell could not. Without a launcher the page follows the link itself. */
export async function openWechat(
  plugins: PaymentPlugins,
  followLink: (url: string) => void,
): Promise<boolean> {
  const launcher = plugins.AppLauncher;
  if (!launcher?.openUrl) {
    followLink(WECHAT_URL);
    return true;
  }
  try {
    const result = await launcher.openUrl({ url: WECHAT_URL });
    return result?.completed === true;
  } catch {
    return false;
  }
}
