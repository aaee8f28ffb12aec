import { createStore, useStore } from "../frame/store";

// Two page-wide stores: what the last update check found, and how far the
// installer download has come. Every change replaces the value.

export type UpdateStatus = "idle" | "checking" | "unsupported" | "available" | "current" | "error";

export interface UpdateState {
  status: UpdateStatus;
  /** The running app's version as its shell reports it. */
  current: string | null;
  /** The version the service publishes for this platform. */
  latest: string | null;
  /** An absolute installer address, or the local route "/download". */
  downloadUrl: string | null;
  notes: string;
  updateAvailable: boolean;
  /** Epoch milliseconds of the last finished check. */
  lastCheckedAt: number;
}

export const INITIAL_UPDATE_STATE: UpdateState = Object.freeze({
  status: "idle",
  current: null,
  latest: null,
  downloadUrl: null,
  notes: "",
  updateAvailable: false,
  lastCheckedAt: 0,
});

const updateState = createStore<UpdateState>(INITIAL_UPDATE_STATE);

export const UpdateState = {
  get: updateState.get,
  subscribe: updateState.subscribe,
  /** Replaces the value with the current one changed by `change`. */
  update(change: Partial<UpdateState>): void {
    updateState.set({ ...updateState.get(), ...change });
  },
  reset(): void {
    updateState.set(INITIAL_UPDATE_STATE);
  },
};

export function useUpdateState(): UpdateState {
  return useStore(updateState);
}

/** The host's "update-progress" event. */
export interface UpdateProgressPayload {
  downloaded: number;
  total: number;
}

/** Mirrors the host's progress events while an installer download runs. */
export interface DownloadProgress extends UpdateProgressPayload {
  active: boolean;
}

export const IDLE_DOWNLOAD_PROGRESS: DownloadProgress = Object.freeze({
  active: false,
  downloaded: 0,
  total: 0,
});

const downloadProgress = createStore<DownloadProgress>(IDLE_DOWNLOAD_PROGRESS);

export const DownloadProgress = {
  get: downloadProgress.get,
  subscribe: downloadProgress.subscribe,
  set(value: DownloadProgress): void {
    downloadProgress.set({ ...value });
  },
};

export function useDownloadProgress(): DownloadProgress {
  return useStore(downloadProgress);
}

export function resetDownloadProgress(): void {
  downloadProgress.set(IDLE_DOWNLOAD_PROGRESS);
}

/** The bar's width: the share downloaded, at least 3 % so it stays visible; full and pulsing while the size is unknown. */
export function progressBarWidth({ downloaded, total }: UpdateProgressPayload): {
  percent: number;
  pulsing: boolean;
} {
  if (!(total > 0)) return { percent: 100, pulsing: true };
  return { percent: Math.min(100, Math.max(3, (downloaded / total) * 100)), pulsing: false };
}
