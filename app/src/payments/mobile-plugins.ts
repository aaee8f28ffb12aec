import { mobilePlugin } from "../core/mobile-plugin";

// The mobile shell's plugins the payment dialog uses: saving the WeChat QR code
// to the photo album and switching to WeChat. Every one is optional and looked
// up at the moment of use; on the desktop and in a browser none exists.

export interface PhotoSaverPlugin {
  save?(options: { dataUrl: string; fileName: string; album: string }): Promise<unknown>;
}

export interface MediaAlbum {
  name: string;
  identifier: string;
}

export interface MediaPlugin {
  createAlbum?(options: { name: string }): Promise<unknown>;
  getAlbumsPath?(): Promise<{ path?: string | null }>;
  getAlbums?(): Promise<{ albums?: MediaAlbum[] | null }>;
  savePhoto?(options: { path: string; albumIdentifier?: string; fileName: string }): Promise<unknown>;
}

export interface AppLauncherPlugin {
  openUrl?(options: { url: string }): Promise<{ completed?: boolean } | null | undefined>;
}

export interface PaymentPlugins {
  PhotoSaver?: PhotoSaverPlugin;
  Media?: MediaPlugin;
  AppLauncher?: AppLauncherPlugin;
}

/** The shell's plugins as they are right now (none outside the mobile app). */
export function paymentPlugins(): PaymentPlugins {
  return {
    PhotoSaver: mobilePlugin<PhotoSaverPlugin>("PhotoSaver"),
    Media: mobilePlugin<MediaPlugin>("Media"),
    AppLauncher: mobilePlugin<AppLauncherPlugin>("AppLauncher"),
  };
}
