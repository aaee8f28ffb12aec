interface ImportMetaEnv {
  /** The support Telegram account shown in the purchase notice; a deployment setting. */
  readonly VITE_SUPPORT_TELEGRAM?: string;
}
