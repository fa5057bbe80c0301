// The built-in message words of Japanese, Farsi, simplified and traditional Chinese:
// one text per word, in key order.
#include "imaging/core/iewords_table.h"

#include <iterator>

const char* const IEWordsJapanese[] = {
    "プレビュー",  // IEMSG_PREVIEW
    "オリジナル",  // IEMSG_SOURCE
    "結果",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "キャンセル",  // IEMSG_CANCEL
    "プレビューをロック",  // IEMSG_LOCKPREVIEW
    "結果をオリジナルにコピー",  // IEMSG_COPYRESULTTOSOURCE
    "コントラスト",  // IEMSG_CONTRAST
    "明るさ",  // IEMSG_BRIGHTNESS
    "色相",  // IEMSG_HUE
    "彩度",  // IEMSG_SATURATION
    "明度",  // IEMSG_VALUE
    "基本色",  // IEMSG_BASECOLOR
    "新しい色",  // IEMSG_NEWCOLOR
    "輝度",  // IEMSG_LUMINOSITY
    "赤",  // IEMSG_RED
    "緑",  // IEMSG_GREEN
    "青",  // IEMSG_BLUE
    "フィルタ値",  // IEMSG_FILTERVALUES
    "プリセット",  // IEMSG_PRESETS
    "除数",  // IEMSG_DIVISOR
    "読み込み",  // IEMSG_LOAD
    "保存",  // IEMSG_SAVE
    "均等化",  // IEMSG_EQUALIZATION
    "しきい値",  // IEMSG_THRESHOLD
    "均等化する",  // IEMSG_EQUALIZE
    "ヒストグラム",  // IEMSG_HISTOGRAM
    "グレー",  // IEMSG_GRAY
    "ライト",  // IEMSG_LIGHT
    "左",  // IEMSG_LEFT
    "上",  // IEMSG_TOP
    "幅",  // IEMSG_WIDTH
    "高さ",  // IEMSG_HEIGHT
    "色",  // IEMSG_COLOR
    "オリジナル画像の割合",  // IEMSG_SOURCEIMAGEQUANTITY
    "レンズ",  // IEMSG_LENS
    "屈折",  // IEMSG_REFRACTION
    "パラメータのプレビュー",  // IEMSG_PARAMETERSPREVIEW
    "品質",  // IEMSG_QUALITY
    "DCT 方式",  // IEMSG_DCTMETHOD
    "スムージング係数",  // IEMSG_SMOOTHINGFACTOR
    "グレースケール",  // IEMSG_GRAYSCALE
    "最適化ハフマン",  // IEMSG_OPTIMALHUFFMAN
    "元のサイズ",  // IEMSG_ORIGINALSIZE
    "圧縮後のサイズ",  // IEMSG_COMPRESSEDSIZE
    "詳細設定",  // IEMSG_ADVANCED
    "プログレッシブ",  // IEMSG_PROGRESSIVE
    "圧縮",  // IEMSG_COMPRESSION
    "画像インデックス",  // IEMSG_IMAGEINDEX
    "フォトメトリック",  // IEMSG_PHOTOMETRIC
    "スキャン文書の情報",  // IEMSG_SCANNDEDDOCUMENTINFO
    "名前",  // IEMSG_NAME
    "説明",  // IEMSG_DESCRIPTION
    "ページ名",  // IEMSG_PAGENAME
    "ページ番号",  // IEMSG_PAGENUMBER
    "/",  // IEMSG_OF
    "水平位置 (インチ)",  // IEMSG_HORIZPOSITIONINCH
    "垂直位置 (インチ)",  // IEMSG_VERTPOSITIONINCH
    "色数",  // IEMSG_COLORS
    "透過",  // IEMSG_TRANSPARENT
    "透過色",  // IEMSG_TRANSPARENTCOLOR
    "インターレース",  // IEMSG_INTERLACED
    "背景",  // IEMSG_BACKGROUND
    "水平位置",  // IEMSG_HORIZPOSITION
    "垂直位置",  // IEMSG_VERTPOSITION
    "遅延時間",  // IEMSG_DELAYTIME
    "フィルタ",  // IEMSG_FILTER
    "波",  // IEMSG_WAVE
    "振幅",  // IEMSG_AMPLITUDE
    "波長",  // IEMSG_WAVELENGTH
    "位相",  // IEMSG_PHASE
    "反射",  // IEMSG_REFLECTIVE
    "ユーザー フィルタ",  // IEMSG_USERFILTER
    "モルフォロジー フィルタ",  // IEMSG_MORPHFILTER
    "ウィンドウ サイズ",  // IEMSG_WINDOWSIZE
    "最大",  // IEMSG_MAXIMUM
    "最小",  // IEMSG_MINIMUM
    "オープニング",  // IEMSG_OPEN
    "クロージング",  // IEMSG_CLOSE
    "回転",  // IEMSG_ROTATE
    "反転",  // IEMSG_FLIP
    "水平",  // IEMSG_FLIPHOR
    "垂直",  // IEMSG_FLIPVER
    "周波数領域の画像",  // IEMSG_FREQUENCYDOMAINIMAGE
    "消去する領域を選択してください",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "クリア",  // IEMSG_CLEAR
    "リセット",  // IEMSG_RESET
    "アニメーション",  // IEMSG_ANIMATE
    "フィルタの読み込み",  // IEMSG_LOADFILTER
    "フィルタの保存",  // IEMSG_SAVEFILTER
    "バンプ マップ",  // IEMSG_BUMPMAP
    "印刷",  // IEMSG_PRINT
    "余白",  // IEMSG_MARGINS
    "インチ",  // IEMSG_INCHES
    "右",  // IEMSG_RIGHT
    "下",  // IEMSG_BOTTOM
    "位置",  // IEMSG_POSITION
    "サイズ",  // IEMSG_SIZE
    "標準",  // IEMSG_NORMAL
    "ページに合わせる",  // IEMSG_FITTOPAGE
    "ページに引き伸ばす",  // IEMSG_STRETCHTOPAGE
    "指定サイズ",  // IEMSG_SPECIFIEDSIZE
    "ガンマ補正",  // IEMSG_GAMMACORRECTION
    "値",  // IEMSG_VALUE2
    "印刷設定",  // IEMSG_PRINTSETUP
    "左余白",  // IEMSG_LEFTMARGIN
    "上余白",  // IEMSG_TOPMARGIN
    "右余白",  // IEMSG_RIGHTMARGIN
    "下余白",  // IEMSG_BOTTOMMARGIN
    "位置/サイズ",  // IEMSG_LOCATIONSIZE
    "左上",  // IEMSG_TOPLEFT
    "中央上",  // IEMSG_TOPCENTER
    "右上",  // IEMSG_TOPRIGHT
    "中央左",  // IEMSG_CENTERLEFT
    "中央",  // IEMSG_CENTER
    "中央右",  // IEMSG_CENTERRIGHT
    "左下",  // IEMSG_BOTTOMLEFT
    "中央下",  // IEMSG_BOTTOMCENTER
    "右下",  // IEMSG_BOTTOMRIGHT
    "閉じる",  // IEMSG_CLOSE2
    "適用",  // IEMSG_APPLY
    "測定単位",  // IEMSG_MEASUREUNITS
    "単位",  // IEMSG_UNITS
    "レート",  // IEMSG_RATE
    "すべてのグラフィック",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "ファイル",  // IEMSG_FILE
    "メモリ",  // IEMSG_MEM
    "選択した変更でプレビューを自動的に更新します",  // IEMSG_LOCKPREVIEWHINT
    "すべて印刷",  // IEMSG_PRINTALL
    "選択項目を印刷",  // IEMSG_PRINTSELECTED
    "一般的なグラフィック ファイル",  // IEMSG_COMMONGRAPHICFILES
    "すべてのファイル",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsJapanese) == IEMsgWordCount);

const char* const IEWordsFarsi[] = {
    "پيش نمايش",  // IEMSG_PREVIEW
    "اصلی",  // IEMSG_SOURCE
    "نتیجه",  // IEMSG_RESULT
    "تأیید",  // IEMSG_OK
    "صرف نظر",  // IEMSG_CANCEL
    "قفل پیش نمایش",  // IEMSG_LOCKPREVIEW
    "کپی نتیجه در اصلی",  // IEMSG_COPYRESULTTOSOURCE
    "کنتراست",  // IEMSG_CONTRAST
    "روشنایی",  // IEMSG_BRIGHTNESS
    "فام",  // IEMSG_HUE
    "اشباع",  // IEMSG_SATURATION
    "مقدار",  // IEMSG_VALUE
    "رنگ پایه",  // IEMSG_BASECOLOR
    "رنگ جدید",  // IEMSG_NEWCOLOR
    "درخشندگی",  // IEMSG_LUMINOSITY
    "قرمز",  // IEMSG_RED
    "سبز",  // IEMSG_GREEN
    "آبی",  // IEMSG_BLUE
    "مقادیر فیلتر",  // IEMSG_FILTERVALUES
    "تنظیمات آماده",  // IEMSG_PRESETS
    "مقسوم‌علیه",  // IEMSG_DIVISOR
    "بارگذاری",  // IEMSG_LOAD
    "ذخیره",  // IEMSG_SAVE
    "یکنواخت‌سازی",  // IEMSG_EQUALIZATION
    "آستانه",  // IEMSG_THRESHOLD
    "یکنواخت کردن",  // IEMSG_EQUALIZE
    "هیستوگرام",  // IEMSG_HISTOGRAM
    "خاکستری",  // IEMSG_GRAY
    "نور",  // IEMSG_LIGHT
    "چپ",  // IEMSG_LEFT
    "بالا",  // IEMSG_TOP
    "عرض",  // IEMSG_WIDTH
    "ارتفاع",  // IEMSG_HEIGHT
    "رنگ",  // IEMSG_COLOR
    "سهم تصویر اصلی",  // IEMSG_SOURCEIMAGEQUANTITY
    "عدسی",  // IEMSG_LENS
    "شکست نور",  // IEMSG_REFRACTION
    "پیش نمایش پارامترها",  // IEMSG_PARAMETERSPREVIEW
    "کیفیت",  // IEMSG_QUALITY
    "روش DCT",  // IEMSG_DCTMETHOD
    "ضریب هموارسازی",  // IEMSG_SMOOTHINGFACTOR
    "مقیاس خاکستری",  // IEMSG_GRAYSCALE
    "هافمن بهینه",  // IEMSG_OPTIMALHUFFMAN
    "اندازه اصلی",  // IEMSG_ORIGINALSIZE
    "اندازه فشرده",  // IEMSG_COMPRESSEDSIZE
    "پیشرفته",  // IEMSG_ADVANCED
    "تدریجی",  // IEMSG_PROGRESSIVE
    "فشرده‌سازی",  // IEMSG_COMPRESSION
    "شماره تصویر",  // IEMSG_IMAGEINDEX
    "فتومتریک",  // IEMSG_PHOTOMETRIC
    "اطلاعات سند اسکن‌شده",  // IEMSG_SCANNDEDDOCUMENTINFO
    "نام",  // IEMSG_NAME
    "توضیحات",  // IEMSG_DESCRIPTION
    "نام صفحه",  // IEMSG_PAGENAME
    "شماره صفحه",  // IEMSG_PAGENUMBER
    "از",  // IEMSG_OF
    "موقعیت افقی (اینچ)",  // IEMSG_HORIZPOSITIONINCH
    "موقعیت عمودی (اینچ)",  // IEMSG_VERTPOSITIONINCH
    "رنگ‌ها",  // IEMSG_COLORS
    "شفاف",  // IEMSG_TRANSPARENT
    "رنگ شفاف",  // IEMSG_TRANSPARENTCOLOR
    "درهم‌تنیده",  // IEMSG_INTERLACED
    "پس‌زمینه",  // IEMSG_BACKGROUND
    "موقعیت افقی",  // IEMSG_HORIZPOSITION
    "موقعیت عمودی",  // IEMSG_VERTPOSITION
    "زمان تأخیر",  // IEMSG_DELAYTIME
    "فیلتر",  // IEMSG_FILTER
    "موج",  // IEMSG_WAVE
    "دامنه",  // IEMSG_AMPLITUDE
    "طول موج",  // IEMSG_WAVELENGTH
    "فاز",  // IEMSG_PHASE
    "بازتابی",  // IEMSG_REFLECTIVE
    "فیلتر کاربر",  // IEMSG_USERFILTER
    "فیلترهای ریخت‌شناسی",  // IEMSG_MORPHFILTER
    "اندازه پنجره",  // IEMSG_WINDOWSIZE
    "بیشینه",  // IEMSG_MAXIMUM
    "کمینه",  // IEMSG_MINIMUM
    "گشایش",  // IEMSG_OPEN
    "بستار",  // IEMSG_CLOSE
    "چرخش",  // IEMSG_ROTATE
    "وارونه‌سازی",  // IEMSG_FLIP
    "افقی",  // IEMSG_FLIPHOR
    "عمودی",  // IEMSG_FLIPVER
    "تصویر در حوزه فرکانس",  // IEMSG_FREQUENCYDOMAINIMAGE
    "ناحیه‌ای را که باید پاک شود انتخاب کنید",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "پاک کردن",  // IEMSG_CLEAR
    "بازنشانی",  // IEMSG_RESET
    "متحرک‌سازی",  // IEMSG_ANIMATE
    "بارگذاری فیلتر",  // IEMSG_LOADFILTER
    "ذخیره فیلتر",  // IEMSG_SAVEFILTER
    "نگاشت برجستگی",  // IEMSG_BUMPMAP
    "چاپ",  // IEMSG_PRINT
    "حاشیه‌ها",  // IEMSG_MARGINS
    "اینچ",  // IEMSG_INCHES
    "راست",  // IEMSG_RIGHT
    "پایین",  // IEMSG_BOTTOM
    "موقعیت",  // IEMSG_POSITION
    "اندازه",  // IEMSG_SIZE
    "عادی",  // IEMSG_NORMAL
    "متناسب با صفحه",  // IEMSG_FITTOPAGE
    "کشیدن تا اندازه صفحه",  // IEMSG_STRETCHTOPAGE
    "اندازه مشخص‌شده",  // IEMSG_SPECIFIEDSIZE
    "تصحیح گاما",  // IEMSG_GAMMACORRECTION
    "مقدار",  // IEMSG_VALUE2
    "تنظیمات چاپ",  // IEMSG_PRINTSETUP
    "حاشیه چپ",  // IEMSG_LEFTMARGIN
    "حاشیه بالا",  // IEMSG_TOPMARGIN
    "حاشیه راست",  // IEMSG_RIGHTMARGIN
    "حاشیه پایین",  // IEMSG_BOTTOMMARGIN
    "موقعیت/اندازه",  // IEMSG_LOCATIONSIZE
    "بالا چپ",  // IEMSG_TOPLEFT
    "بالا وسط",  // IEMSG_TOPCENTER
    "بالا راست",  // IEMSG_TOPRIGHT
    "وسط چپ",  // IEMSG_CENTERLEFT
    "وسط",  // IEMSG_CENTER
    "وسط راست",  // IEMSG_CENTERRIGHT
    "پایین چپ",  // IEMSG_BOTTOMLEFT
    "پایین وسط",  // IEMSG_BOTTOMCENTER
    "پایین راست",  // IEMSG_BOTTOMRIGHT
    "بستن",  // IEMSG_CLOSE2
    "اعمال",  // IEMSG_APPLY
    "واحدهای اندازه‌گیری",  // IEMSG_MEASUREUNITS
    "واحدها",  // IEMSG_UNITS
    "نرخ",  // IEMSG_RATE
    "همه تصاویر",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "فایل",  // IEMSG_FILE
    "حافظه",  // IEMSG_MEM
    "پیش نمایش را به‌طور خودکار با تغییراتی که انتخاب کرده‌اید به‌روز می‌کند",  // IEMSG_LOCKPREVIEWHINT
    "چاپ همه",  // IEMSG_PRINTALL
    "چاپ موارد انتخاب‌شده",  // IEMSG_PRINTSELECTED
    "فایل‌های گرافیکی رایج",  // IEMSG_COMMONGRAPHICFILES
    "همه فایل‌ها",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsFarsi) == IEMsgWordCount);

const char* const IEWordsChinese[] = {
    "预览",  // IEMSG_PREVIEW
    "原图",  // IEMSG_SOURCE
    "结果",  // IEMSG_RESULT
    "确定",  // IEMSG_OK
    "取消",  // IEMSG_CANCEL
    "锁定预览",  // IEMSG_LOCKPREVIEW
    "将结果复制到原图",  // IEMSG_COPYRESULTTOSOURCE
    "对比度",  // IEMSG_CONTRAST
    "亮度",  // IEMSG_BRIGHTNESS
    "色调",  // IEMSG_HUE
    "饱和度",  // IEMSG_SATURATION
    "明度",  // IEMSG_VALUE
    "基本颜色",  // IEMSG_BASECOLOR
    "新颜色",  // IEMSG_NEWCOLOR
    "光度",  // IEMSG_LUMINOSITY
    "红",  // IEMSG_RED
    "绿",  // IEMSG_GREEN
    "蓝",  // IEMSG_BLUE
    "滤镜值",  // IEMSG_FILTERVALUES
    "预设",  // IEMSG_PRESETS
    "除数",  // IEMSG_DIVISOR
    "载入",  // IEMSG_LOAD
    "保存",  // IEMSG_SAVE
    "均衡化",  // IEMSG_EQUALIZATION
    "阈值",  // IEMSG_THRESHOLD
    "均衡",  // IEMSG_EQUALIZE
    "直方图",  // IEMSG_HISTOGRAM
    "灰色",  // IEMSG_GRAY
    "光",  // IEMSG_LIGHT
    "左",  // IEMSG_LEFT
    "上",  // IEMSG_TOP
    "宽度",  // IEMSG_WIDTH
    "高度",  // IEMSG_HEIGHT
    "颜色",  // IEMSG_COLOR
    "原图比例",  // IEMSG_SOURCEIMAGEQUANTITY
    "透镜",  // IEMSG_LENS
    "折射",  // IEMSG_REFRACTION
    "参数预览",  // IEMSG_PARAMETERSPREVIEW
    "质量",  // IEMSG_QUALITY
    "DCT 方法",  // IEMSG_DCTMETHOD
    "平滑系数",  // IEMSG_SMOOTHINGFACTOR
    "灰度",  // IEMSG_GRAYSCALE
    "最优霍夫曼",  // IEMSG_OPTIMALHUFFMAN
    "原始大小",  // IEMSG_ORIGINALSIZE
    "压缩后大小",  // IEMSG_COMPRESSEDSIZE
    "高级",  // IEMSG_ADVANCED
    "渐进式",  // IEMSG_PROGRESSIVE
    "压缩",  // IEMSG_COMPRESSION
    "图像索引",  // IEMSG_IMAGEINDEX
    "光度解释",  // IEMSG_PHOTOMETRIC
    "扫描文档信息",  // IEMSG_SCANNDEDDOCUMENTINFO
    "名称",  // IEMSG_NAME
    "描述",  // IEMSG_DESCRIPTION
    "页面名称",  // IEMSG_PAGENAME
    "页码",  // IEMSG_PAGENUMBER
    "/",  // IEMSG_OF
    "水平位置 (英寸)",  // IEMSG_HORIZPOSITIONINCH
    "垂直位置 (英寸)",  // IEMSG_VERTPOSITIONINCH
    "颜色数",  // IEMSG_COLORS
    "透明",  // IEMSG_TRANSPARENT
    "透明色",  // IEMSG_TRANSPARENTCOLOR
    "隔行扫描",  // IEMSG_INTERLACED
    "背景",  // IEMSG_BACKGROUND
    "水平位置",  // IEMSG_HORIZPOSITION
    "垂直位置",  // IEMSG_VERTPOSITION
    "延迟时间",  // IEMSG_DELAYTIME
    "滤镜",  // IEMSG_FILTER
    "波浪",  // IEMSG_WAVE
    "振幅",  // IEMSG_AMPLITUDE
    "波长",  // IEMSG_WAVELENGTH
    "相位",  // IEMSG_PHASE
    "反射",  // IEMSG_REFLECTIVE
    "自定义滤镜",  // IEMSG_USERFILTER
    "形态学滤镜",  // IEMSG_MORPHFILTER
    "窗口大小",  // IEMSG_WINDOWSIZE
    "最大值",  // IEMSG_MAXIMUM
    "最小值",  // IEMSG_MINIMUM
    "开运算",  // IEMSG_OPEN
    "闭运算",  // IEMSG_CLOSE
    "旋转",  // IEMSG_ROTATE
    "翻转",  // IEMSG_FLIP
    "水平",  // IEMSG_FLIPHOR
    "垂直",  // IEMSG_FLIPVER
    "频域图像",  // IEMSG_FREQUENCYDOMAINIMAGE
    "选择要清除的区域",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "清除",  // IEMSG_CLEAR
    "重置",  // IEMSG_RESET
    "动画",  // IEMSG_ANIMATE
    "载入滤镜",  // IEMSG_LOADFILTER
    "保存滤镜",  // IEMSG_SAVEFILTER
    "凹凸贴图",  // IEMSG_BUMPMAP
    "打印",  // IEMSG_PRINT
    "页边距",  // IEMSG_MARGINS
    "英寸",  // IEMSG_INCHES
    "右",  // IEMSG_RIGHT
    "下",  // IEMSG_BOTTOM
    "位置",  // IEMSG_POSITION
    "大小",  // IEMSG_SIZE
    "正常",  // IEMSG_NORMAL
    "适合页面",  // IEMSG_FITTOPAGE
    "拉伸到页面",  // IEMSG_STRETCHTOPAGE
    "指定大小",  // IEMSG_SPECIFIEDSIZE
    "伽玛校正",  // IEMSG_GAMMACORRECTION
    "值",  // IEMSG_VALUE2
    "打印设置",  // IEMSG_PRINTSETUP
    "左边距",  // IEMSG_LEFTMARGIN
    "上边距",  // IEMSG_TOPMARGIN
    "右边距",  // IEMSG_RIGHTMARGIN
    "下边距",  // IEMSG_BOTTOMMARGIN
    "位置/大小",  // IEMSG_LOCATIONSIZE
    "左上",  // IEMSG_TOPLEFT
    "中上",  // IEMSG_TOPCENTER
    "右上",  // IEMSG_TOPRIGHT
    "左中",  // IEMSG_CENTERLEFT
    "居中",  // IEMSG_CENTER
    "右中",  // IEMSG_CENTERRIGHT
    "左下",  // IEMSG_BOTTOMLEFT
    "中下",  // IEMSG_BOTTOMCENTER
    "右下",  // IEMSG_BOTTOMRIGHT
    "关闭",  // IEMSG_CLOSE2
    "应用",  // IEMSG_APPLY
    "度量单位",  // IEMSG_MEASUREUNITS
    "单位",  // IEMSG_UNITS
    "速率",  // IEMSG_RATE
    "所有图形",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "文件",  // IEMSG_FILE
    "内存",  // IEMSG_MEM
    "根据您选择的更改自动更新预览",  // IEMSG_LOCKPREVIEWHINT
    "全部打印",  // IEMSG_PRINTALL
    "打印所选",  // IEMSG_PRINTSELECTED
    "常用图形文件",  // IEMSG_COMMONGRAPHICFILES
    "所有文件",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsChinese) == IEMsgWordCount);

const char* const IEWordsChineseTraditional[] = {
    "預覽",  // IEMSG_PREVIEW
    "原圖",  // IEMSG_SOURCE
    "結果",  // IEMSG_RESULT
    "確定",  // IEMSG_OK
    "取消",  // IEMSG_CANCEL
    "鎖定預覽",  // IEMSG_LOCKPREVIEW
    "將結果複製到原圖",  // IEMSG_COPYRESULTTOSOURCE
    "對比",  // IEMSG_CONTRAST
    "亮度",  // IEMSG_BRIGHTNESS
    "色調",  // IEMSG_HUE
    "飽和度",  // IEMSG_SATURATION
    "明度",  // IEMSG_VALUE
    "基本色彩",  // IEMSG_BASECOLOR
    "新色彩",  // IEMSG_NEWCOLOR
    "光度",  // IEMSG_LUMINOSITY
    "紅",  // IEMSG_RED
    "綠",  // IEMSG_GREEN
    "藍",  // IEMSG_BLUE
    "濾鏡值",  // IEMSG_FILTERVALUES
    "預設",  // IEMSG_PRESETS
    "除數",  // IEMSG_DIVISOR
    "載入",  // IEMSG_LOAD
    "儲存",  // IEMSG_SAVE
    "等化",  // IEMSG_EQUALIZATION
    "臨界值",  // IEMSG_THRESHOLD
    "等化處理",  // IEMSG_EQUALIZE
    "直方圖",  // IEMSG_HISTOGRAM
    "灰色",  // IEMSG_GRAY
    "光",  // IEMSG_LIGHT
    "左",  // IEMSG_LEFT
    "上",  // IEMSG_TOP
    "寬度",  // IEMSG_WIDTH
    "高度",  // IEMSG_HEIGHT
    "色彩",  // IEMSG_COLOR
    "原圖比例",  // IEMSG_SOURCEIMAGEQUANTITY
    "透鏡",  // IEMSG_LENS
    "折射",  // IEMSG_REFRACTION
    "參數預覽",  // IEMSG_PARAMETERSPREVIEW
    "品質",  // IEMSG_QUALITY
    "DCT 方法",  // IEMSG_DCTMETHOD
    "平滑係數",  // IEMSG_SMOOTHINGFACTOR
    "灰階",  // IEMSG_GRAYSCALE
    "最佳化霍夫曼",  // IEMSG_OPTIMALHUFFMAN
    "原始大小",  // IEMSG_ORIGINALSIZE
    "壓縮後大小",  // IEMSG_COMPRESSEDSIZE
    "進階",  // IEMSG_ADVANCED
    "漸進式",  // IEMSG_PROGRESSIVE
    "壓縮",  // IEMSG_COMPRESSION
    "影像索引",  // IEMSG_IMAGEINDEX
    "光度解譯",  // IEMSG_PHOTOMETRIC
    "掃描文件資訊",  // IEMSG_SCANNDEDDOCUMENTINFO
    "名稱",  // IEMSG_NAME
    "描述",  // IEMSG_DESCRIPTION
    "頁面名稱",  // IEMSG_PAGENAME
    "頁碼",  // IEMSG_PAGENUMBER
    "/",  // IEMSG_OF
    "水平位置 (英吋)",  // IEMSG_HORIZPOSITIONINCH
    "垂直位置 (英吋)",  // IEMSG_VERTPOSITIONINCH
    "色彩數",  // IEMSG_COLORS
    "透明",  // IEMSG_TRANSPARENT
    "透明色",  // IEMSG_TRANSPARENTCOLOR
    "交錯",  // IEMSG_INTERLACED
    "背景",  // IEMSG_BACKGROUND
    "水平位置",  // IEMSG_HORIZPOSITION
    "垂直位置",  // IEMSG_VERTPOSITION
    "延遲時間",  // IEMSG_DELAYTIME
    "濾鏡",  // IEMSG_FILTER
    "波浪",  // IEMSG_WAVE
    "振幅",  // IEMSG_AMPLITUDE
    "波長",  // IEMSG_WAVELENGTH
    "相位",  // IEMSG_PHASE
    "反射",  // IEMSG_REFLECTIVE
    "自訂濾鏡",  // IEMSG_USERFILTER
    "形態學濾鏡",  // IEMSG_MORPHFILTER
    "視窗大小",  // IEMSG_WINDOWSIZE
    "最大值",  // IEMSG_MAXIMUM
    "最小值",  // IEMSG_MINIMUM
    "開運算",  // IEMSG_OPEN
    "閉運算",  // IEMSG_CLOSE
    "旋轉",  // IEMSG_ROTATE
    "翻轉",  // IEMSG_FLIP
    "水平",  // IEMSG_FLIPHOR
    "垂直",  // IEMSG_FLIPVER
    "頻域影像",  // IEMSG_FREQUENCYDOMAINIMAGE
    "選取要清除的區域",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "清除",  // IEMSG_CLEAR
    "重設",  // IEMSG_RESET
    "動畫",  // IEMSG_ANIMATE
    "載入濾鏡",  // IEMSG_LOADFILTER
    "儲存濾鏡",  // IEMSG_SAVEFILTER
    "凹凸貼圖",  // IEMSG_BUMPMAP
    "列印",  // IEMSG_PRINT
    "邊界",  // IEMSG_MARGINS
    "英吋",  // IEMSG_INCHES
    "右",  // IEMSG_RIGHT
    "下",  // IEMSG_BOTTOM
    "位置",  // IEMSG_POSITION
    "大小",  // IEMSG_SIZE
    "一般",  // IEMSG_NORMAL
    "符合頁面",  // IEMSG_FITTOPAGE
    "延展至頁面",  // IEMSG_STRETCHTOPAGE
    "指定大小",  // IEMSG_SPECIFIEDSIZE
    "Gamma 校正",  // IEMSG_GAMMACORRECTION
    "值",  // IEMSG_VALUE2
    "列印設定",  // IEMSG_PRINTSETUP
    "左邊界",  // IEMSG_LEFTMARGIN
    "上邊界",  // IEMSG_TOPMARGIN
    "右邊界",  // IEMSG_RIGHTMARGIN
    "下邊界",  // IEMSG_BOTTOMMARGIN
    "位置/大小",  // IEMSG_LOCATIONSIZE
    "左上",  // IEMSG_TOPLEFT
    "中上",  // IEMSG_TOPCENTER
    "右上",  // IEMSG_TOPRIGHT
    "左中",  // IEMSG_CENTERLEFT
    "置中",  // IEMSG_CENTER
    "右中",  // IEMSG_CENTERRIGHT
    "左下",  // IEMSG_BOTTOMLEFT
    "中下",  // IEMSG_BOTTOMCENTER
    "右下",  // IEMSG_BOTTOMRIGHT
    "關閉",  // IEMSG_CLOSE2
    "套用",  // IEMSG_APPLY
    "度量單位",  // IEMSG_MEASUREUNITS
    "單位",  // IEMSG_UNITS
    "速率",  // IEMSG_RATE
    "所有圖形",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "檔案",  // IEMSG_FILE
    "記憶體",  // IEMSG_MEM
    "依據您選取的變更自動更新預覽",  // IEMSG_LOCKPREVIEWHINT
    "全部列印",  // IEMSG_PRINTALL
    "列印選取項目",  // IEMSG_PRINTSELECTED
    "常用圖形檔案",  // IEMSG_COMMONGRAPHICFILES
    "所有檔案",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsChineseTraditional) == IEMsgWordCount);
