// Emoticon codes of the agents' chat platform: a name in square brackets
// ("[微笑]") stands for a picture; the Unicode character stands in where the
// picture cannot be shown.

export interface EmojiEntry {
  code: string;
  unicode?: string;
  /** Name of the platform's picture; see `emoticonImageUrl`. */
  image?: string;
}

// code, Unicode fallback, image name
const ROWS: readonly (readonly [string, string | null, string | null])[] = [
  ["微笑", "🙂", "smile"],
  ["撇嘴", "😕", "slight"],
  ["色", "😍", "obsessed"],
  ["发呆", "😳", "dull"],
  ["得意", "😎", "smug"],
  ["流泪", "😢", "cry"],
  ["害羞", "☺️", "shy"],
  ["闭嘴", "🤐", "silent"],
  ["睡", "😴", "sleep"],
  ["大哭", "😭", "wail"],
  ["尴尬", "😅", "embarrassed"],
  ["发怒", "😡", "angry"],
  ["调皮", "😜", "tease"],
  ["呲牙", "😁", "grin"],
  ["惊讶", "😮", "wow"],
  ["难过", "🙁", "frown"],
  ["酷", "😎", "socool_v2"],
  ["冷汗", "😰", "sweat"],
  ["抓狂", "😫", "crazy"],
  ["吐", "🤮", "puke"],
  ["偷笑", "🤭", "chuckle"],
  ["愉快", "😊", "joyful"],
  ["白眼", "🙄", "lookdown"],
  ["傲慢", "😤", "irritated_v2"],
  ["饥饿", "😋", null],
  ["困", "😪", "drowsy"],
  ["惊恐", "😱", "terror"],
  ["流汗", "😓", "sweat"],
  ["憨笑", "😄", "lol"],
  ["悠闲", "😌", null],
  ["奋斗", "💪", "fighton_v2"],
  ["咒骂", "🤬", "scowl"],
  ["疑问", "❓", "what"],
  ["嘘", "🤫", "shhh"],
  ["晕", "😵", "dizzy"],
  ["疯了", "🤯", "crazy"],
  ["衰", "😩", "petrified"],
  ["骷髅", "💀", "skull"],
  ["敲打", "😣", "hammer"],
  ["再见", "👋", "wave"],
  ["擦汗", "😓", "sweat"],
  ["抠鼻", "😒", "nosepick"],
  ["鼓掌", "👏", "clap"],
  ["糗大了", "😳", null],
  ["坏笑", "😏", "smirk"],
  ["左哼哼", "😤", null],
  ["右哼哼", "😤", null],
  ["哈欠", "🥱", "yawn"],
  ["鄙视", "😒", "slight"],
  ["委屈", "🥺", "wronged"],
  ["快哭了", "🥹", "whimper"],
  ["阴险", "😏", "smirk"],
  ["亲亲", "😘", "kiss"],
  ["吓", "😨", "terror"],
  ["可怜", "🥺", "whimper"],
  ["摊手", "🤷", null],
  ["叹气", "😮‍💨", "sigh"],
  ["苦涩", "😖", null],
  ["裂开", "🫠", null],
  ["嘿嘿", "😏", null],
  ["呆", "😳", null],
  ["思考", "🤔", "thinking"],
  ["疑惑", "🤔", "thinking"],
  ["无语", "😑", "speechless"],
  ["生气", "😠", "angry"],
  ["翻白眼", "🙄", "lookdown"],
  ["哇", "😮", "wow"],
  ["满意", "😌", null],
  ["鬼脸", "😝", "tongue"],
  ["偷看", "👀", "glance"],
  ["看", "👀", "glance"],
  ["哭", "😭", "cry"],
  ["笑", "😄", "laugh"],
  ["害怕", "😨", "terror"],
  ["生病", "🤒", "sick"],
  ["口罩", "😷", "sick"],
  ["流口水", "🤤", "drool"],
  ["哈哈", "😄", "lol"],
  ["尬笑", "😬", "embarrassed"],
  ["笑哭", "😂", "laugh"],
  ["灵光一闪", "💡", "statusflashofInspiration"],
  ["机智", "🤓", "smart"],
  ["嘿哈", "😆", null],
  ["捂脸", "🤦", "facepalm"],
  ["奸笑", "😏", "smirk"],
  ["旺柴", "🐶", "husky"],
  ["doge", "🐶", "husky"],
  ["喵喵", "🐱", null],
  ["吃瓜", "🍉", null],
  ["摸鱼", "🐟", null],
  ["让我看看", "👀", "glance"],
  ["打脸", "🤚", "slap"],
  ["可爱", "🥰", null],
  ["做梦", "😴", "sleep"],
  ["期待", "🤩", null],
  ["震惊", "😱", "shocked"],
  ["emm", "🤔", null],
  ["牛", "🐂", "bull"],
  ["牛啊", "🐂", "bull"],
  ["偷乐", "🤭", "chuckle"],
  ["惊喜", "🤩", null],
  ["强", "👍", "thumbsup_v2"],
  ["弱", "👎", "thumbsdown_v2"],
  ["握手", "🤝", "shake_v2"],
  ["胜利", "✌️", "yeah"],
  ["比耶", "✌️", "yeah"],
  ["抱拳", "🙏", "salute_v2"],
  ["合十", "🙏", null],
  ["膜拜", "🙇", null],
  ["大佬", "🙇", "praise"],
  ["勾引", "👈", null],
  ["拳头", "👊", "fistbump_v2"],
  ["差劲", "👎", "thumbsdown_v2"],
  ["爱你", "🤟", null],
  ["比心", "🫰", "fingerheart_v2"],
  ["击掌", "🙌", "highfive_v2"],
  ["抱抱", "🤗", "hug"],
  ["求抱抱", "🤗", "hug"],
  ["拥抱", "🤗", "hug"],
  ["加油", "💪", "fighton_v2"],
  ["加油鸭", "💪", "fighton_v2"],
  ["努力", "💪", "strive"],
  ["鼓励", "💪", "strive"],
  ["你最棒", "👍", "youarethebest"],
  ["点赞", "👍", "thumbsup_v2"],
  ["给力", "💪", null],
  ["收到", "🫡", "onit"],
  ["稍等", "⏳", "onesecond"],
  ["NO", "🙅", "no_v3"],
  ["OK", "👌", "ok_v2"],
  ["好的", "👌", "ok_v2"],
  ["赞", "👍", "thumbsup_v2"],
  ["踩", "👎", "thumbsdown_v2"],
  ["飞吻", "😘", "smooch"],
  ["爱心", "❤️", "heart"],
  ["心碎", "💔", "heartbroken"],
  ["玫瑰", "🌹", "rose"],
  ["凋谢", "🥀", null],
  ["鲜花", "💐", null],
  ["送花", "💐", null],
  ["嘴唇", "💋", "lips"],
  ["蛋糕", "🎂", "cake_v2"],
  ["炸弹", "💣", "bomb"],
  ["菜刀", "🔪", "cleaver_v2"],
  ["西瓜", "🍉", null],
  ["啤酒", "🍺", "beer"],
  ["咖啡", "☕", "coffee_v2"],
  ["猪头", "🐷", null],
  ["便便", "💩", "poop"],
  ["月亮", "🌙", null],
  ["晚安", "🌙", "generalmoonrest_v2"],
  ["太阳", "☀️", "generalsun"],
  ["礼物", "🎁", "gift_v3"],
  ["闪电", "⚡", null],
  ["足球", "⚽", "soccer_v3"],
  ["干杯", "🍻", "beer"],
  ["庆祝", "🎉", "party"],
  ["撒花", "🎉", "party"],
  ["烟花", "🎆", "fireworks_v2"],
  ["爆竹", "🧨", "firecracker_v3"],
  ["鞭炮", "🧨", "firecracker_v3"],
  ["福", "🧧", null],
  ["红包", "🧧", "redpacket_v2"],
  ["元宝", "💰", "gold"],
  ["发财", "🤑", "dollar"],
  ["拜年", "🙏", null],
  ["666", "🤙", null],
  ["谢谢", null, "thanks_v2"],
  ["感谢", null, "thanks_v2"],
  ["厉害", null, "praise"],
  ["加一", null, "plusone"],
  ["火", null, "fire"],
  ["奖杯", null, "trophy"],
  ["篮球", null, "basketball_v3"],
  ["音乐", null, "music_v2"],
  ["熊", null, "bear"],
];

export const EmojiCatalog: ReadonlyMap<string, EmojiEntry> = new Map(
  ROWS.map(([code, unicode, image]) => [
    code,
    { code, ...(unicode ? { unicode } : {}), ...(image ? { image } : {}) },
  ]),
);

/**
 * The picture of an image name under the configured image store (a build
 * setting); null without one, and the Unicode fallbacks show instead.
 */
export function emoticonImageUrl(
  image: string,
  base: string | undefined = import.meta.env.VITE_EMOTICON_BASE_URL,
): string | null {
  const root = (base ?? "").trim().replace(/\/+$/, "");
  return root ? `${root}/emoji_${image}.png?width=96&height=96` : null;
}

export type EmojiGroupKey = "faces" | "gestures" | "objects" | "festival";

export interface EmojiPickerGroup {
  key: EmojiGroupKey;
  label: { zh: string; en: string };
  /** The code whose picture marks the group's tab. */
  icon: string;
  codes: readonly string[];
}

const codes = (list: string) => list.split(" ");

export const EMOJI_PICKER_GROUPS: readonly EmojiPickerGroup[] = [
  {
    key: "faces",
    label: { zh: "表情", en: "Faces" },
    icon: "笑哭",
    codes: codes(
      "微笑 笑哭 偷笑 憨笑 呲牙 调皮 愉快 害羞 色 得意 机智 灵光一闪 捂脸 奸笑 酷 鬼脸 偷看 撇嘴 白眼 傲慢 发呆 困 睡 尴尬 冷汗 抓狂 吐 晕 衰 骷髅 哈欠 嘘 抠鼻 流泪 大哭 委屈 快哭了 难过 无语 叹气 思考 惊讶 惊恐 震惊 发怒 咒骂 生病 流口水 亲亲",
    ),
  },
  {
    key: "gestures",
    label: { zh: "手势", en: "Gestures" },
    icon: "强",
    codes: codes(
      "强 弱 OK 握手 比耶 抱拳 拳头 比心 击掌 抱抱 加油 努力 你最棒 收到 稍等 NO 飞吻 谢谢 厉害 加一 鼓掌 再见 打脸",
    ),
  },
  {
    key: "objects",
    label: { zh: "物件", en: "Objects" },
    icon: "爱心",
    codes: codes("旺柴 牛 熊 爱心 心碎 玫瑰 嘴唇 蛋糕 炸弹 菜刀 啤酒 便便 礼物 足球 篮球 音乐 火 奖杯"),
  },
  {
    key: "festival",
    label: { zh: "节日", en: "Festival" },
    icon: "庆祝",
    codes: codes("晚安 太阳 庆祝 烟花 爆竹 红包 元宝 发财"),
  },
];

/** The codes a group offers: only those with a picture. */
export function pickerCodes(group: EmojiPickerGroup): EmojiEntry[] {
  return group.codes.flatMap((code) => {
    const entry = EmojiCatalog.get(code);
    return entry?.image ? [entry] : [];
  });
}
