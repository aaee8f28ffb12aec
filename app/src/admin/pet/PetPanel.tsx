import { useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import type { AiPrompt as Prompt, FeedReport } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { Card, Switch } from "../settings/SettingsPanel";
import "../settings/settings.css";
import { consoleLanguage } from "../texts";
import { EffectsCard } from "./EffectsCard";
import {
  choosableProviders,
  chosenProvider,
  HOLIDAYS,
  holidayLines,
  windThreshold,
  type Holiday,
} from "./pet-model";
import "./pet.css";

export default function PetPanel() {
  const t = useTexts("admin");
  return (
    <section className="admin-panel pet-panel" data-panel="pet-system">
      <header className="admin-panel-head">
        <div>
          <h2>{t("petSystemTitle")}</h2>
          <p className="admin-muted">{t("petSystemDesc")}</p>
        </div>
      </header>
      <Card title={t("petToggleTitle")}>
        <MasterSwitch />
      </Card>
      <Card title={t("petPersonaTitle")} open={false}>
        <Persona />
      </Card>
      <Card title={t("petChatTitle")} description={t("petChatDesc")}>
        <ChatProvider />
      </Card>
      <Card title={t("petWeatherTitle")} description={t("petWeatherDesc")}>
        <WeatherSystem />
      </Card>
      <Card title={t("fxTitle")} description={t("fxDesc")} open={false}>
        <EffectsCard />
      </Card>
      <Card title={t("petHolidayTitle")} description={t("petHolidayDesc")} open={false}>
        <HolidayTexts />
      </Card>
      <Card title={t("petThinkRssTitle")} description={t("petThinkRssDesc")} open={false}>
        <ThinkFeeds />
      </Card>
    </section>
  );
}

function MasterSwitch() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const state = rpc.settings.getPetEnabled.useQuery(undefined);
  const toggle = rpc.settings.togglePet.useMutation();
  const enabled = state.data?.enabled ?? false;
  const flip = async () => {
    try {
      await toggle.mutateAsync({ enabled: !enabled });
      toast.success(t(enabled ? "petOff" : "petOn"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      void state.refetch();
    }
  };
  return (
    <Switch
      label={t("petToggle")}
      description={t("petDesc")}
      checked={enabled}
      onChange={() => void flip()}
    />
  );
}

function Persona() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const list = rpc.prompts.listPrompts.useQuery(undefined);
  if (!list.data) return <div className="admin-skeleton" />;
  const pet = list.data.filter((p) => p.group === "pet");
  if (pet.length === 0) return <p className="admin-muted">{t("petPersonaEmpty")}</p>;
  return (
    <div className="settings-stack">
      {pet.map((p) => (
        <PromptEditor
          key={`${p.feature}/${p.content}/${p.contentEn}`}
          prompt={p}
          reload={() => void list.refetch()}
        />
      ))}
    </div>
  );
}

/** One prompt in the interface's language: saved as typed, or reset to the built-in text. */
function PromptEditor(props: { prompt: Prompt; reload: () => void }) {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const setPrompt = rpc.prompts.setPrompt.useMutation();
  const resetPrompt = rpc.prompts.resetPrompt.useMutation();
  const { prompt } = props;
  const stored = language === "zh" ? prompt.content : prompt.contentEn;
  const isDefault = language === "zh" ? prompt.isDefault : prompt.isDefaultEn;
  const [text, setText] = useState(stored);
  const run = async (action: () => Promise<unknown>) => {
    try {
      await action();
      toast.success(t("settingsSaved"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      props.reload();
    }
  };
  return (
    <label className="admin-field">
      <span>
        <strong>{language === "zh" ? prompt.labelZh : prompt.labelEn}</strong>{" "}
        <code className="admin-muted">{prompt.feature}</code>
      </span>
      <textarea className="admin-input" rows={6} value={text} onChange={(e) => setText(e.target.value)} />
      <span className="admin-toolbar">
        <span className="pet-spacer" />
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={isDefault}
          onClick={() =>
            void run(() => resetPrompt.mutateAsync({ feature: prompt.feature, locale: language }))
          }
        >
          {t("fxRevert")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={text === stored}
          onClick={() =>
            void run(() =>
              setPrompt.mutateAsync({ feature: prompt.feature, locale: language, content: text }),
            )
          }
        >
          {t("petSave")}
        </button>
      </span>
    </label>
  );
}

function ChatProvider() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const state = rpc.settings.getChatProvider.useQuery(undefined);
  const save = rpc.settings.setChatProvider.useMutation();
  if (!state.data) return <div className="admin-skeleton" />;
  const { value, providers } = state.data;
  const choices = choosableProviders(providers);
  const choose = async (name: string) => {
    try {
      await save.mutateAsync({ value: name.toLowerCase() });
      toast.success(t("settingsSaved"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      void state.refetch();
    }
  };
  return (
    <div className="settings-stack">
      {choices.length === 0 && <p className="admin-muted">{t("petChatNone")}</p>}
      <select
        className="admin-input"
        aria-label={t("petChatTitle")}
        value={chosenProvider(value, providers)}
        onChange={(e) => void choose(e.target.value)}
      >
        <option value="">{t("petChatDefault", { name: state.data.default || "minimax" })}</option>
        {choices.map((p) => (
          <option key={p.name} value={p.name}>
            {p.name}
          </option>
        ))}
      </select>
      {value && <span className="admin-muted">{t("petChatCurrent", { value })}</span>}
    </div>
  );
}

function WeatherSystem() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const state = rpc.settings.getWeatherConfig.useQuery(undefined);
  const save = rpc.settings.setWeatherConfig.useMutation();
  const [wind, setWind] = useState<string | null>(null);
  useEffect(() => {
    if (state.data && wind === null) setWind(String(state.data.windKph));
  }, [state.data, wind]);
  if (!state.data) return <div className="admin-skeleton" />;
  const { enabled, windKph, windDefault } = state.data;
  const typed = (wind ?? "").trim();

  const flip = async () => {
    try {
      await save.mutateAsync({ enabled: !enabled });
      toast.success(t(enabled ? "petWeatherOff" : "petWeatherOn"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      void state.refetch();
    }
  };
  const saveWind = async () => {
    const kph = windThreshold(typed);
    if (kph === null) return toast.error(t("petWeatherWindInvalid"));
    try {
      await save.mutateAsync({ windKph: kph });
      toast.success(t("settingsSaved"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      void state.refetch();
    }
  };
  return (
    <div className="settings-stack">
      <Switch label={t("petWeatherEnable")} checked={enabled} onChange={() => void flip()} />
      <label className="admin-field">
        <span>{t("petWeatherWindLabel")}</span>
        <span className="pet-inline">
          <input
            className="admin-input"
            inputMode="numeric"
            value={wind ?? ""}
            onChange={(e) => setWind(e.target.value)}
          />
          <button
            type="button"
            className="admin-button admin-button-primary"
            disabled={typed === String(windKph)}
            onClick={() => void saveWind()}
          >
            {t("petSave")}
          </button>
        </span>
        <small className="admin-muted">{t("petWeatherWindHint", { value: windDefault })}</small>
      </label>
    </div>
  );
}

function HolidayTexts() {
  const rpc = useAdminRpc();
  const state = rpc.settings.getHolidayCopies.useQuery(undefined);
  const items = state.data?.items ?? [];
  return (
    <ul className="pet-holidays">
      {HOLIDAYS.map((h) => (
        <HolidayRow
          key={h.key}
          holiday={h}
          stored={items.find((i) => i.key === h.key)}
          reload={() => void state.refetch()}
        />
      ))}
    </ul>
  );
}

function HolidayRow(props: {
  holiday: Holiday;
  stored?: { zh: string[]; en: string[] };
  reload: () => void;
}) {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const save = rpc.settings.setHolidayCopy.useMutation();
  const [open, setOpen] = useState(false);
  const [zh, setZh] = useState("");
  const [en, setEn] = useState("");
  const { holiday } = props;

  const send = async (zhLines: string[], enLines: string[]) => {
    try {
      const reply = await save.mutateAsync({ key: holiday.key, zh: zhLines, en: enLines });
      toast.success(t(reply.cleared ? "petHolidayCleared" : "petHolidaySaved"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      props.reload();
    }
  };

  return (
    <li className="pet-holiday">
      <button
        type="button"
        className="settings-card-head"
        aria-expanded={open}
        onClick={() => {
          if (!open) {
            setZh((props.stored?.zh ?? []).join("\n"));
            setEn((props.stored?.en ?? []).join("\n"));
          }
          setOpen(!open);
        }}
      >
        <span>
          <strong>{holiday[language]}</strong> <code className="admin-muted">{holiday.key}</code>
        </span>
        <span className="admin-chip">{t(props.stored ? "petHolidayCustomized" : "petHolidayDefault")}</span>
      </button>
      {open && (
        <div className="settings-stack">
          <label className="admin-field">
            <span>{t("petHolidayZhLabel")}</span>
            <textarea
              className="admin-input"
              rows={4}
              value={zh}
              placeholder={holiday.lines.zh.join("\n")}
              onChange={(e) => setZh(e.target.value)}
            />
          </label>
          <label className="admin-field">
            <span>{t("petHolidayEnLabel")}</span>
            <textarea
              className="admin-input"
              rows={4}
              value={en}
              placeholder={holiday.lines.en.join("\n")}
              onChange={(e) => setEn(e.target.value)}
            />
          </label>
          <small className="admin-muted">{t("petHolidayHint")}</small>
          <div className="admin-toolbar">
            <button
              type="button"
              className="admin-button admin-button-secondary"
              onClick={() => {
                setZh("");
                setEn("");
                void send([], []);
              }}
            >
              {t("petHolidayClear")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              onClick={() => void send(holidayLines(zh), holidayLines(en))}
            >
              {t("petSave")}
            </button>
          </div>
        </div>
      )}
    </li>
  );
}

function ThinkFeeds() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const state = rpc.settings.getPetThinkRss.useQuery(undefined);
  const save = rpc.settings.setPetThinkRss.useMutation();
  const check = rpc.settings.checkPetThinkRss.useMutation();
  const [text, setText] = useState<string | null>(null);
  const [reports, setReports] = useState<FeedReport[] | null>(null);
  useEffect(() => {
    if (state.data && text === null) setText(state.data.value);
  }, [state.data, text]);
  if (!state.data) return <div className="admin-skeleton" />;
  const stored = state.data;

  const submit = async () => {
    try {
      const reply = await save.mutateAsync({ value: (text ?? "").trim() });
      setText(reply.urls.join("\n"));
      toast.success(t("settingsSaved"));
    } catch {
      toast.error(t("settingsFail"));
    } finally {
      void state.refetch();
    }
  };
  const run = async () => {
    try {
      setReports((await check.mutateAsync({})).feeds);
    } catch {
      toast.error(t("settingsFail"));
    }
  };

  return (
    <div className="settings-stack">
      <label className="admin-field">
        <span>{t("petThinkRssLabel")}</span>
        <textarea
          className="admin-input settings-code"
          rows={4}
          value={text ?? ""}
          placeholder={
            "https://feeds.bbci.co.uk/news/world/rss.xml\nhttps://rss.nytimes.com/services/xml/rss/nyt/World.xml"
          }
          onChange={(e) => setText(e.target.value)}
        />
        <small className="admin-muted">{t("petThinkRssHint", { max: stored.max })}</small>
      </label>
      <div className="admin-toolbar">
        <span className="admin-muted">{t("petThinkRssValid", { count: stored.urls.length })}</span>
        <span className="pet-spacer" />
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={stored.urls.length === 0 || check.isPending}
          onClick={() => void run()}
        >
          {t("petThinkRssCheck")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={(text ?? "").trim() === stored.value.trim()}
          onClick={() => void submit()}
        >
          {t("petSave")}
        </button>
      </div>
      {reports && (
        <ul className="pet-feeds">
          {reports.map((r) => (
            <li key={r.url}>
              <code>{r.url}</code>
              {r.ok ? (
                <>
                  <span className="admin-positive-text">
                    {t("petThinkRssItems", { title: r.title || r.url, count: r.items.length })}
                  </span>
                  <ul>
                    {r.items.slice(0, 5).map((item) => (
                      <li key={item.link || item.title}>{item.title}</li>
                    ))}
                  </ul>
                </>
              ) : (
                <span className="admin-negative-text">
                  {t("petThinkRssBroken", { error: r.error ?? "" })}
                </span>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
