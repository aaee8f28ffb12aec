// Slot for the support chat widget; the frame mounts it unless the service switches support off.
export function SupportChat() {
  return null;
}
