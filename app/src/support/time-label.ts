/** Hour and minute; month and day too when the message is not from today. Invalid times show nothing. */
export function messageTimeLabel(time: string, locale: string, now: Date = new Date()): string {
  const at = new Date(time);
  if (Number.isNaN(at.getTime())) return "";
  const today =
    at.getFullYear() === now.getFullYear() &&
    at.getMonth() === now.getMonth() &&
    at.getDate() === now.getDate();
  return at.toLocaleString(locale === "zh" ? "zh-CN" : "en-US", {
    ...(today ? {} : { month: "2-digit", day: "2-digit" }),
    hour: "2-digit",
    minute: "2-digit",
  });
}
