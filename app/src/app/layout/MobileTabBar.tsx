import type { ComponentType } from "react";
import { AppLink } from "../../core/frame/app-link";
import { APP_TABS, currentAppTab, type AppTab } from "../../core/frame/chrome";
import { frameLabels } from "../../core/frame/frame-labels";
import { isAdminPath } from "../../core/frame/navigation";
import { useStickyCheckoutBarShown } from "../../core/frame/sticky-checkout-bar";
import { useCurrentPath } from "../../core/frame/use-app-router";
import { useLocale, useTexts } from "../../core/i18n";
import { useUpdateState } from "../../core/update/update-state";
import { useUnreadCount } from "../../shared/unread-counter";
import { useRuntimeEnvironment } from "../../core/use-runtime-environment";
import { GridIcon, HouseIcon, PersonIcon, ReceiptIcon, type IconProps } from "../components/icons";

const TAB_ICONS: Record<AppTab, ComponentType<IconProps>> = {
  home: HouseIcon,
  categories: GridIcon,
  orders: ReceiptIcon,
  account: PersonIcon,
};

/** The mobile app's bottom navigation; it gives way to a sticky checkout bar. */
export function MobileTabBar() {
  const { isMobileApp } = useRuntimeEnvironment();
  const path = useCurrentPath();
  const checkoutBarShown = useStickyCheckoutBarShown();
  const { locale } = useLocale();
  const t = useTexts("nav");
  // The account page holds the update card; unread support replies also count.
  const updateAvailable = useUpdateState().updateAvailable;
  const unread = useUnreadCount();
  const accountNeedsAttention = updateAvailable || unread > 0;

  if (!isMobileApp || isAdminPath(path) || checkoutBarShown) return null;

  const current = currentAppTab(path);
  return (
    <nav className="mobile-tabbar" aria-label={frameLabels(locale).primaryNav}>
      {APP_TABS.map(({ tab, target }) => {
        const Icon = TAB_ICONS[tab];
        return (
          <AppLink
            key={tab}
            href={target}
            className="mobile-tab"
            aria-current={tab === current ? "page" : undefined}
          >
            <Icon size={20} strokeWidth={1.8} />
            <span>{t(`appTabs.${tab}`)}</span>
            {tab === "account" && accountNeedsAttention && (
              <span className="mobile-tab-dot" aria-hidden="true" />
            )}
          </AppLink>
        );
      })}
    </nav>
  );
}
