import { useEffect, useMemo, useRef, useState, type MouseEvent, type PointerEvent } from "react";
import { toast } from "../core/frame";
import { useTexts } from "../core/i18n";
import { useRuntimeEnvironment } from "../core/use-runtime-environment";
import { serviceImageUrl } from "../core/service-image";
import { mutedText, secondaryButton } from "../shared/ui";
import { createLongPress } from "./long-press";
import { paymentPlugins } from "./mobile-plugins";
import { canSaveQr, openWechat, qrFileName, saveFailureText, saveQrToAlbum } from "./qr-actions";
import { drawWechatQr } from "./wechat-qr";

const VIBRATE_MS = 28;
const OPEN_WECHAT_GAP_MS = 2000;

interface Drawing {
  link: string;
  image: string | null;
  failed: boolean;
}

export interface WechatQrPanelProps {
  /** The service's QR code image; shown when the link cannot be drawn here. */
  qrCodeUrl: string;
  payUrl: string | null;
  orderId?: string;
}

/**
 * The WeChat Pay code, drawn in the page from the payment link where one is
 * known. In the mobile app the buyer can save it to the album and switch to
 * WeChat to scan it from there.
 */
export function WechatQrPanel({ qrCodeUrl, payUrl, orderId }: WechatQrPanelProps) {
  const pay = useTexts("pay");
  const { isMobileApp } = useRuntimeEnvironment();
  const [drawing, setDrawing] = useState<Drawing | null>(null);
  const [savedLink, setSavedLink] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const lastWechatOpen = useRef(0);

  useEffect(() => {
    if (!payUrl) return;
    let current = true;
    drawWechatQr(payUrl).then(
      (image) => current && setDrawing({ link: payUrl, image, failed: false }),
      () => current && setDrawing({ link: payUrl, image: null, failed: true }),
    );
    return () => {
      current = false;
    };
  }, [payUrl]);

  // Marks belong to one payment link: a new link starts with none.
  const drawn = drawing && drawing.link === payUrl ? drawing : null;
  const image = drawn?.image ?? null;
  const saved = !!payUrl && savedLink === payUrl;
  const canSave = isMobileApp && canSaveQr(image, paymentPlugins());

  const save = async () => {
    if (savingNow.current || !image || !canSaveQr(image, paymentPlugins())) return;
    savingNow.current = true;
    setSaving(true);
    const link = payUrl;
    const result = await saveQrToAlbum(image, qrFileName(orderId), paymentPlugins(), navigator.userAgent);
    savingNow.current = false;
    setSaving(false);
    if (result.saved) {
      setSavedLink(link);
      toast.success(pay("saveQrDone"));
    } else {
      toast.error(saveFailureText(pay("saveQrFail"), result.message));
    }
  };

  const onLongPress = () => {
    navigator.vibrate?.(VIBRATE_MS);
    if (canSaveQr(image, paymentPlugins())) void save();
    else toast.error(pay("saveQrFail") + (image ? pay("noSavePlugin") : pay("qrNotDrawnLocally")));
  };
  const onLongPressNow = useRef(onLongPress);
  useEffect(() => {
    onLongPressNow.current = onLongPress;
  });
  const press = useMemo(() => createLongPress(() => onLongPressNow.current()), []);
  useEffect(() => () => press.stop(), [press]);

  const switchToWechat = async () => {
    const now = Date.now();
    if (now - lastWechatOpen.current < OPEN_WECHAT_GAP_MS) return;
    lastWechatOpen.current = now;
    const opened = await openWechat(paymentPlugins(), (url) => window.location.assign(url));
    if (!opened) toast.error(pay("openWechatFail"));
  };

  const usesDrawn = !!payUrl && !drawn?.failed;
  const imageProps = {
    alt: pay("wechatQrAlt"),
    width: 208,
    height: 208,
    draggable: false,
    className: "h-52 w-52 select-none [-webkit-touch-callout:none]",
    ...(isMobileApp && {
      onContextMenu: (event: MouseEvent) => event.preventDefault(),
      onPointerDown: (event: PointerEvent) => press.start(event.clientX, event.clientY),
      onPointerMove: (event: PointerEvent) => press.move(event.clientX, event.clientY),
      onPointerUp: press.stop,
      onPointerLeave: press.stop,
      onPointerCancel: press.stop,
    }),
  };

  return (
    <div className="flex flex-col items-center gap-3">
      <div className="rounded-xl bg-white p-2 shadow-sm ring-1 ring-slate-200 dark:ring-slate-700">
        {usesDrawn ? (
          image ? (
            <img src={image} {...imageProps} />
          ) : (
            <div className="flex h-52 w-52 items-center justify-center text-slate-400" aria-busy="true">
              …
            </div>
          )
        ) : (
          <img src={serviceImageUrl(qrCodeUrl)} {...imageProps} />
        )}
      </div>
      {isMobileApp && (
        <div className="flex w-full flex-col items-center gap-2 text-center">
          {canSave && (
            <button type="button" className={secondaryButton} disabled={saving} onClick={() => void save()}>
              {saved ? `✓ ${pay("saveQrDone")}` : pay("saveQr")}
            </button>
          )}
          <p className={`m-0 ${mutedText}`}>{canSave ? pay("pressToSave") : pay("saveQrManual")}</p>
          <button
            type="button"
            className="inline-flex h-10 items-center justify-center rounded-full bg-[#07c160] px-5 text-sm font-semibold text-white hover:bg-[#06ad56]"
            onClick={() => void switchToWechat()}
          >
            {pay("openWechat")}
          </button>
          <p className={`m-0 text-xs leading-relaxed ${mutedText}`}>{pay("scanFromAlbum")}</p>
        </div>
      )}
    </div>
  );
}
