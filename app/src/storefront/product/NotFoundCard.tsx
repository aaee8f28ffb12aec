import { useTexts } from "../../core/i18n";
import { Card } from "./ui";

export function NotFoundCard() {
  const t = useTexts("detail");
  return (
    <Card className="mx-auto max-w-xl py-12 text-center text-slate-500 dark:text-slate-400">
      {t("notFound")}
    </Card>
  );
}
