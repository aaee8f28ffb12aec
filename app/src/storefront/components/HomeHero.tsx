import { useEffect, useState } from "react";
import { BoltIcon } from "../../app/components/icons";
import { useTexts } from "../../core/i18n";
import { heroLetterDelayMs, heroSettleMs, titleWords } from "../catalogue/motion";
import { GlowBackdrop } from "./GlowBackdrop";
import { useReducedMotion } from "./use-media-query";
import "../catalogue.css";

const STEP_COUNT = 4;

/** Reveals the title letter by letter, then shows it in its settled style. */
function HeroTitle({ title }: { title: string }) {
  const reducedMotion = useReducedMotion();
  const words = titleWords(title);
  const letterCount = words.reduce((count, word) => count + word.length, 0);
  const [settled, setSettled] = useState(false);

  useEffect(() => {
    if (reducedMotion) return;
    const timer = setTimeout(() => setSettled(true), heroSettleMs(letterCount));
    return () => clearTimeout(timer);
  }, [reducedMotion, letterCount]);

  const className =
    "home-hero-title m-0 text-3xl leading-tight font-extrabold tracking-tight text-slate-900 sm:text-4xl lg:text-[2.75rem] dark:text-white";
  if (settled || reducedMotion) {
    return (
      <h1 className={className}>
        <span className="hero-title-settled">{title}</span>
      </h1>
    );
  }
  let index = 0;
  return (
    <h1 className={className} aria-label={title}>
      {words.map((word, wordIndex) => (
        <span key={wordIndex} aria-hidden="true" className="inline-block whitespace-pre">
          {word.map((letter) => {
            const delay = heroLetterDelayMs(index++);
            return (
              <span key={delay} className="hero-letter" style={{ animationDelay: `${delay}ms` }}>
                {letter}
              </span>
            );
          })}
        </span>
      ))}
    </h1>
  );
}

/** The home page's header: what the shop is and how buying works. Not shown in the apps. */
export function HomeHero({ auditMode }: { auditMode: boolean }) {
  const t = useTexts("home");
  return (
    <section className="home-hero hide-in-app relative isolate overflow-hidden rounded-3xl border border-slate-200 bg-gradient-to-br from-white via-slate-50 to-blue-50/60 px-5 py-8 sm:px-8 sm:py-10 dark:border-slate-800 dark:from-slate-950 dark:via-slate-900 dark:to-indigo-950/60">
      <GlowBackdrop className="-z-10" />
      <div className="grid items-center gap-8 lg:grid-cols-[minmax(0,1fr)_20rem]">
        <div className="min-w-0">
          <span className="inline-flex items-center gap-1.5 rounded-full border border-blue-200 bg-white/70 px-3 py-1 text-xs font-medium text-blue-700 backdrop-blur dark:border-blue-500/30 dark:bg-blue-500/10 dark:text-blue-300">
            <BoltIcon size={13} />
            {t(auditMode ? "auditBadge" : "badge")}
          </span>
          <div className="mt-4">
            <HeroTitle title={t(auditMode ? "auditTitle" : "title")} />
          </div>
          <p className="mt-4 mb-0 max-w-2xl text-sm leading-relaxed text-slate-600 sm:text-base dark:text-slate-300">
            {t(auditMode ? "auditDescription" : "description")}
          </p>
        </div>
        <div className="home-hero-steps rounded-2xl border border-white/60 bg-white/70 p-5 shadow-sm backdrop-blur dark:border-slate-700/60 dark:bg-slate-900/60">
          <h2 className="m-0 text-sm font-semibold text-slate-900 dark:text-slate-100">{t("stepsTitle")}</h2>
          <ol className="m-0 mt-3 flex list-none flex-col gap-2.5 p-0">
            {Array.from({ length: STEP_COUNT }, (_, index) => (
              <li key={index} className="flex items-center gap-3 text-sm text-slate-700 dark:text-slate-300">
                <span className="flex size-6 shrink-0 items-center justify-center rounded-full bg-blue-600 text-xs font-semibold text-white dark:bg-blue-600">
                  {index + 1}
                </span>
                {t(`steps.${index}`)}
              </li>
            ))}
          </ol>
        </div>
      </div>
    </section>
  );
}
