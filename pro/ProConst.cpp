/*
 * Supplies the localized button captions and dialog texts, the button-kind lookup tables, and the
 * dialog icons. Each string has a numeric id. Captions use 30100 + 20 per language + the text
 * index, and dialog texts start at 30500 with 30 per language. Two ids are handled apart. FindStr
 * turns an id into a table entry or null, and ProLoadStr and ProHasStr wrap it. Button kinds are
 * OK, then one block per family with one kind per language; the caption-id and modal-result arrays
 * are built once from that layout, and ProButtonFamily, ProButtonLanguage and ProButtonKindOf
 * invert it. ProLoadBitmap paints an icon with Qt onto a button-face background and hands it back
 * as a 4-bit TBitmap.
 */
#include "pro/ProConst.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>

#include "platform/gui/Colors.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GraphicsQt.h"

namespace {

// One language's strings: button captions by text index (index 0, OK, only
// in English: every language shows the English OK) and the dialog texts.
struct TLanguageTexts {
    // Indexed by caption text index 0..13. CaptionId leaves indices 14..19 of each language's
    // block unused, and FindStr answers null for them.
    const char* Captions[14];
    // Indexed by TProDialogText; FindStr finds them by id with a stride of 30 per language.
    const char* Texts[ProDialogTextCount];
};

// The string table, language by language in index order. The Polish and
// Hungarian "Next >" captions are kept as the table has always held them.
const TLanguageTexts Languages[ProLanguageCount] = {
    {{"OK", "Cancel", "&Help", "&Yes", "&No", "&Close", "Abort", "&Retry", "&Ignore", "&All", "&Done", "< &Back",
      "&Next >", "&Finish"},
     {"Select Directory", "Directory &Name:", "&Directories:", "Dri&ves:", "Confirm", "This directory does not exist:",
      "Do you wish to create this directory?", "Confirmation", "Warning", "Information", "Stop", "Password",
      "&Enter password:", "Login", "&User Name:", "&Password:", "Image View"}},
    {{nullptr, "Отмена", "&Справка", "&Да", "&Нет", "&Закрыть", "С&топ", "П&овтор", "&Пропустить", "&Всё", "&Готово",
      "< &Назад", "&Далее >", "&Завершить"},
     {"Выбор каталога", "&Имя каталога:", "&Каталоги:", "&Диски:", "Подтверждение", "Такого каталога не существует:",
      "Создать?", "Подтверждение", "Предупреждение", "Информация", "Стоп", "Ввод пароля", "&Введите пароль:",
      "Ввод пароля доступа", "&Имя пользователя:", "&Пароль:", "Просмотр изображения"}},
    {{nullptr, "Скасувати", "&Довідка", "&Так", "&Ні", "&Закрити", "&Перервати", "П&овторити", "П&ропустити", "&Усі",
      "&Готово", "< &Назад", "&Далі >", "&Завершити"},
     {"Вибір каталогу", "&Ім'я каталогу:", "&Каталоги:", "&Диски:", "Підтвердження", "Такого каталогу не існує:",
      "Створити його?", "Підтвердження", "Попередження", "Інформація", "Стоп", "Введення пароля", "&Введіть пароль:",
      "Вхід", "&Ім'я користувача:", "&Пароль:", "Перегляд зображення"}},
    {{nullptr, "Annuler", "&Aide", "&Oui", "&Non", "&Fermer", "Abandonner", "&Réessayer", "I&gnorer", "&Tous",
      "&Terminé", "< &Précédent", "&Suivant >", "&Terminer"},
     {"Sélection du répertoire", "&Nom du répertoire :", "&Répertoires :", "&Lecteurs :", "Confirmer",
      "Ce répertoire n'existe pas :", "Voulez-vous créer ce répertoire ?", "Confirmation", "Avertissement",
      "Information", "Arrêt", "Mot de passe", "&Entrez le mot de passe :", "Connexion", "&Nom d'utilisateur :",
      "&Mot de passe :", "Affichage de l'image"}},
    {{nullptr, "Cancelar", "A&juda", "&Sim", "&Não", "&Fechar", "Abortar", "&Repetir", "I&gnorar", "&Todos",
      "&Concluído", "< &Voltar", "&Avançar >", "&Concluir"},
     {"Selecionar diretório", "&Nome do diretório:", "&Diretórios:", "&Unidades:", "Confirmar",
      "Este diretório não existe:", "Deseja criar este diretório?", "Confirmação", "Aviso", "Informação", "Parar",
      "Senha", "&Digite a senha:", "Entrar", "&Nome de usuário:", "&Senha:", "Visualizar imagem"}},
    {{nullptr, "Cancelar", "A&yuda", "&Sí", "&No", "&Cerrar", "Anular", "&Reintentar", "&Omitir", "&Todos", "&Hecho",
      "< &Atrás", "&Siguiente >", "&Finalizar"},
     {"Seleccionar directorio", "&Nombre del directorio:", "&Directorios:", "&Unidades:", "Confirmar",
      "Este directorio no existe:", "¿Desea crear este directorio?", "Confirmación", "Advertencia", "Información",
      "Detener", "Contraseña", "&Introduzca la contraseña:", "Inicio de sesión", "Nombre de &usuario:",
      "&Contraseña:", "Vista de imagen"}},
    {{nullptr, "Abbrechen", "&Hilfe", "&Ja", "&Nein", "&Schließen", "Abbruch", "&Wiederholen", "&Ignorieren", "&Alle",
      "&Fertig", "< &Zurück", "&Weiter >", "&Fertig stellen"},
     {"Verzeichnis wählen", "Verzeichnis&name:", "&Verzeichnisse:", "&Laufwerke:", "Bestätigen",
      "Dieses Verzeichnis existiert nicht:", "Möchten Sie dieses Verzeichnis anlegen?", "Bestätigung", "Warnung",
      "Hinweis", "Anhalten", "Kennwort", "&Kennwort eingeben:", "Anmeldung", "&Benutzername:", "&Kennwort:",
      "Bildansicht"}},
    {{nullptr, "Annuller", "&Hjælp", "&Ja", "&Nej", "&Luk", "Afbryd", "&Forsøg igen", "&Ignorer", "&Alle", "&Udført",
      "< &Tilbage", "&Næste >", "&Afslut"},
     {"Vælg mappe", "Mappe&navn:", "&Mapper:", "&Drev:", "Bekræft", "Denne mappe findes ikke:",
      "Vil du oprette denne mappe?", "Bekræftelse", "Advarsel", "Information", "Stop", "Adgangskode",
      "&Indtast adgangskode:", "Logon", "&Brugernavn:", "&Adgangskode:", "Billedvisning"}},
    {{nullptr, "Annulla", "&Guida", "&Sì", "&No", "&Chiudi", "Interrompi", "&Riprova", "&Ignora", "&Tutti", "&Fatto",
      "< &Indietro", "&Avanti >", "&Fine"},
     {"Seleziona cartella", "&Nome cartella:", "&Cartelle:", "&Unità:", "Conferma", "Questa cartella non esiste:",
      "Creare questa cartella?", "Conferma", "Avviso", "Informazione", "Arresto", "Password",
      "&Immettere la password:", "Accesso", "Nome &utente:", "&Password:", "Visualizza immagine"}},
    {{nullptr, "Avbryt", "&Hjälp", "&Ja", "&Nej", "&Stäng", "Stoppa", "&Försök igen", "&Ignorera", "&Alla", "&Klar",
      "< &Bakåt", "&Nästa >", "&Slutför"},
     {"Välj katalog", "Katalog&namn:", "&Kataloger:", "&Enheter:", "Bekräfta", "Katalogen finns inte:",
      "Vill du skapa katalogen?", "Bekräftelse", "Varning", "Upplysning", "Stopp", "Lösenord", "&Ange lösenord:",
      "Inloggning", "&Användarnamn:", "&Lösenord:", "Bildvisning"}},
    {{nullptr, "Annuleren", "&Hulp", "&Ja", "&Nee", "&Sluiten", "Afbreken", "&Opnieuw", "&Negeren", "&Alle", "&Gereed",
      "< &Vorige", "&Volgende >", "&Voltooien"},
     {"Map selecteren", "Map&naam:", "&Mappen:", "&Stations:", "Bevestigen", "Deze map bestaat niet:",
      "Wilt u deze map aanmaken?", "Bevestiging", "Waarschuwing", "Informatie", "Stoppen", "Wachtwoord",
      "&Voer wachtwoord in:", "Aanmelden", "&Gebruikersnaam:", "&Wachtwoord:", "Afbeelding bekijken"}},
    {{nullptr, "Anuluj", "Pomo&c", "&Tak", "&Nie", "&Zamknij", "Przerwij", "&Ponów", "&Ignoruj", "&Wszystkie",
      "&Gotowe", "< &Wstecz", "&Nastкpny >", "&Zakończ"},
     {"Wybór katalogu", "&Nazwa katalogu:", "&Katalogi:", "&Dyski:", "Potwierdź", "Ten katalog nie istnieje:",
      "Czy utworzyć ten katalog?", "Potwierdzenie", "Ostrzeżenie", "Informacja", "Zatrzymaj", "Hasło",
      "&Wprowadź hasło:", "Logowanie", "&Nazwa użytkownika:", "&Hasło:", "Podgląd obrazu"}},
    {{nullptr, "Mégse", "&Súgó", "&Igen", "&Nem", "&Bezárás", "Megszakítás", "Ú&jra", "&Kihagyás", "&Mind", "&Kész",
      "< &Vissza", "&Kцvetkezф >", "&Befejezés"},
     {"Könyvtár kiválasztása", "Könyvtár &neve:", "Könyv&tárak:", "&Meghajtók:", "Megerősítés",
      "Ez a könyvtár nem létezik:", "Létrehozza ezt a könyvtárat?", "Megerősítés", "Figyelmeztetés", "Információ",
      "Leállítás", "Jelszó", "&Adja meg a jelszót:", "Bejelentkezés", "&Felhasználónév:", "&Jelszó:",
      "Képmegjelenítő"}},
    {{nullptr, "İptal", "&Yardım", "&Evet", "&Hayır", "&Kapat", "Durdur", "&Yeniden dene", "&Yoksay", "&Tümü",
      "&Tamamlandı", "< &Geri", "&İleri >", "&Bitir"},
     {"Dizin seç", "Dizin &adı:", "&Dizinler:", "&Sürücüler:", "Onayla", "Bu dizin yok:",
      "Bu dizini oluşturmak istiyor musunuz?", "Onay", "Uyarı", "Bilgi", "Dur", "Parola", "&Parolayı girin:",
      "Oturum aç", "&Kullanıcı adı:", "&Parola:", "Resim görüntüleme"}},
    {{nullptr, "Zrušiť", "&Pomocník", nullptr, "&Nie", "&Zavrieť", "Prerušiť", "&Opakovať", "&Ignorovať", "&Všetko",
      "&Hotovo", "< &Späť", "Ď&alej >", "&Dokončiť"},
     {"Výber adresára", "&Názov adresára:", "&Adresáre:", "&Jednotky:", "Potvrdiť", "Tento adresár neexistuje:",
      "Chcete vytvoriť tento adresár?", "Potvrdenie", "Upozornenie", "Informácia", "Zastaviť", "Heslo",
      "&Zadajte heslo:", "Prihlásenie", "&Meno používateľa:", "&Heslo:", "Zobrazenie obrázka"}},
    {{nullptr, "취소", "도움말(&H)", "예(&Y)", "아니요(&N)", "닫기(&C)", "중단", "다시 시도(&R)", "무시(&I)", "모두(&A)",
      "완료(&D)", "< 뒤로(&B)", "다음(&N) >", "마침(&F)"},
     {"디렉터리 선택", "디렉터리 이름(&N):", "디렉터리(&D):", "드라이브(&V):", "확인", "이 디렉터리가 없습니다:",
      "이 디렉터리를 만드시겠습니까?", "확인", "경고", "정보", "중지", "암호", "암호 입력(&E):", "로그인",
      "사용자 이름(&U):", "암호(&P):", "이미지 보기"}},
    {{nullptr, "取消", "帮助(&H)", "是(&Y)", "否(&N)", "关闭(&C)", "中止", "重试(&R)", "忽略(&I)", "全部(&A)", "完成(&D)",
      "< 上一步(&B)", "下一步(&N) >", "完成(&F)"},
     {"选择目录", "目录名(&N):", "目录(&D):", "驱动器(&V):", "确认", "此目录不存在:", "是否创建此目录?", "确认",
      "警告", "信息", "停止", "密码", "输入密码(&E):", "登录", "用户名(&U):", "密码(&P):", "图像查看"}},
};

// The Slovak yes stands outside its language's block.
constexpr int SlovakYesId = 30138;
// Its id 30138 decodes as language 1, index 18. That lies inside the caption range but past the 14
// captions, so only the explicit check in FindStr reaches it.
constexpr const char* SlovakYes = "&Áno";

// For example, CaptionId(3, 2) = 30100 + 60 + 2 = 30162, which is the French "&Aide".
constexpr int CaptionId(int Language, int Text) { return 30100 + 20 * Language + Text; }

// Family f takes caption text f + 1, because text 0 is OK and belongs to pbkOk alone. The fixed
// offset 2 and stride 17 place kinds family by family; ProButtonKindOf and ProButtonFamily find
// the same slot from pbkCancel and ProLanguageCount, so these must stay in step.
constexpr std::array<uint16_t, ProButtonKindCount> MakeCaptionIds()
{
    std::array<uint16_t, ProButtonKindCount> ids{};
    ids[pbkOk] = CaptionId(0, 0);
    for (int f = 0; f < ProButtonFamilyCount; f++)
        for (int l = 0; l < ProLanguageCount; l++)
            ids[2 + 17 * f + l] = static_cast<uint16_t>(CaptionId(l, f + 1));
    // Set last so it replaces what the loop gave this kind, because the Slovak Yes entry in the
    // table is null.
    ids[pbkYesSlk] = SlovakYesId;
    return ids;
}

// One value per family, in family order, copied unchanged to every language of that family.
constexpr int32_t FamilyResults[ProButtonFamilyCount] = {2, 0, 6, 7, 0, 3, 4, 5, 8, 9, 0, 0, 10};

// OK gets 1; kinds the loop does not reach stay 0.
constexpr std::array<int32_t, ProButtonKindCount> MakeModalResults()
{
    std::array<int32_t, ProButtonKindCount> r{};
    r[pbkOk] = 1;
    for (int f = 0; f < ProButtonFamilyCount; f++)
        for (int l = 0; l < ProLanguageCount; l++)
            r[2 + 17 * f + l] = FamilyResults[f];
    return r;
}

// Returns null for any id it cannot place and for null table entries. Examples are the non-English
// OK slots and the Slovak Yes slot, which ProLoadStr turns into an empty string.
const char* FindStr(int Id)
{
    // Checked before the ranges so this id wins even if it falls inside one.
    if (Id == SCannotModifyImage)
        return "Can only modify an image if it contains a bitmap";
    if (Id == SlovakYesId)
        return SlovakYes;
    // CaptionId(ProLanguageCount, 0) is the first id past the last language's block.
    if (Id >= 30100 && Id < CaptionId(ProLanguageCount, 0)) {
        const int l = (Id - 30100) / 20, k = (Id - 30100) % 20;
        return k < 14 ? Languages[l].Captions[k] : nullptr;
    }
    // Decodes with the 30-per-language layout; for example 30565 is language 2, text 5.
    if (Id >= 30500 && Id < ProDialogTextId(ProLanguageCount, 0)) {
        const int l = (Id - 30500) / 30, k = (Id - 30500) % 30;
        return k < ProDialogTextCount ? Languages[l].Texts[k] : nullptr;
    }
    return nullptr;
}

}  // namespace

const std::array<uint16_t, ProButtonKindCount> ProButtonCaptionIds = MakeCaptionIds();
const std::array<int32_t, ProButtonKindCount> ProButtonModalResults = MakeModalResults();

// Kinds before pbkCancel have no family and give -1. Otherwise pbkCancel + 2 × ProLanguageCount +
// 5 gives family 2.
int ProButtonFamily(TProButtonKind Kind)
{
    return Kind < pbkCancel ? -1 : (Kind - pbkCancel) / ProLanguageCount;
}

// Kinds before pbkCancel count as language 0, matching OK's English-only caption.
int ProButtonLanguage(TProButtonKind Kind)
{
    return Kind < pbkCancel ? 0 : (Kind - pbkCancel) % ProLanguageCount;
}

// The inverse of the two functions above; Family and Language are not range-checked.
TProButtonKind ProButtonKindOf(TProButtonFamily Family, int Language)
{
    return static_cast<TProButtonKind>(pbkCancel + ProLanguageCount * Family + Language);
}

// OK and the Yes, Done, Next and Finish families in every language are default buttons. Kinds with
// family -1 other than OK are not.
bool ProButtonDefault(TProButtonKind Kind)
{
    const int f = ProButtonFamily(Kind);
    return Kind == pbkOk || f == pbfYes || f == pbfDone || f == pbfNext || f == pbfFinish;
}

// Only the Cancel and No families cancel; OK is not among them, since its family is -1.
bool ProButtonCancel(TProButtonKind Kind)
{
    const int f = ProButtonFamily(Kind);
    return f == pbfCancel || f == pbfNo;
}

std::string ProButtonCaption(TProButtonKind Kind)
{
    // A custom kind has no table entry, so its caption is empty without a lookup.
    return Kind == pbkCustom ? std::string() : ProLoadStr(ProButtonCaptionIds[Kind]);
}

std::string ProDialogText(int Language, TProDialogText Text)
{
    // An unplaced language or text gives an empty string, as with any unknown id.
    return ProLoadStr(ProDialogTextId(Language, Text));
}

std::string ProLoadStr(int Id)
{
    // Null becomes an empty string, so callers cannot tell a missing id from an empty one;
    // ProHasStr makes that distinction.
    const char* s = FindStr(Id);
    return s ? std::string(s) : std::string();
}

bool ProHasStr(int Id)
{
    return FindStr(Id) != nullptr;
}

namespace {

// The dialog pictures are drawn here, on the button face, in the system's
// sixteen colours.
void DrawSign(QPainter& P, const std::string& Name, int W, int H)
{
    // Hard edges keep the drawing to the plain colours used here, which suits the 4-bit form
    // ProLoadBitmap converts it to.
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setPen(QPen(Qt::black, 1));
    // A square of side W − 4, centred vertically: for 48 × 64 it spans y 10 to 54 with side 44.
    const QRectF disc(2, (H - W) / 2 + 2, W - 4, W - 4);
    QFont font("Sans Serif");
    font.setBold(true);
    // Two thirds of the width, 32 pixels for the 48-wide icons.
    font.setPixelSize(W * 2 / 3);
    P.setFont(font);
    if (Name == "QUESTIONICON" || Name == "INFORMATIONICON") {
        P.setBrush(Name == "QUESTIONICON" ? QColor(0, 0, 128) : QColor(0, 0, 255));
        P.drawEllipse(disc);
        P.setPen(Qt::white);
        P.drawText(disc, Qt::AlignCenter, Name == "QUESTIONICON" ? "?" : "i");
    } else if (Name == "EXCLAMATIONICON") {
        P.setBrush(QColor(255, 255, 0));
        // The triangle's apex is the disc's top centre and its base is the disc's bottom edge. The
        // "!" is pushed down a sixth of the width so it sits in the wider part.
        const QPolygonF triangle({QPointF(W / 2.0, disc.top()), disc.bottomRight(), disc.bottomLeft()});
        P.drawPolygon(triangle);
        P.drawText(disc.adjusted(0, W / 6.0, 0, 0), Qt::AlignCenter, "!");
    } else if (Name == "STOPICON") {
        P.setBrush(QColor(255, 0, 0));
        // Each corner is cut by 29% of the side, about 12.8 pixels on a 44-pixel disc, giving an
        // octagon.
        const double c = disc.width() * 0.29;
        const QRectF& d = disc;
        P.drawPolygon(QPolygonF({QPointF(d.left() + c, d.top()), QPointF(d.right() - c, d.top()),
                                 QPointF(d.right(), d.top() + c), QPointF(d.right(), d.bottom() - c),
                                 QPointF(d.right() - c, d.bottom()), QPointF(d.left() + c, d.bottom()),
                                 QPointF(d.left(), d.bottom() - c), QPointF(d.left(), d.top() + c)}));
        // A 3-pixel white bar across the middle, inset by the same corner cut.
        P.setPen(QPen(Qt::white, 3));
        P.drawLine(QPointF(d.left() + c, d.center().y()), QPointF(d.right() - c, d.center().y()));
    } else {
        // A key: a ring and a bar with two teeth.
        P.setBrush(QColor(255, 255, 0));
        // Sized from W and H, the key is drawn for the 32 × 32 size ProLoadBitmap gives KEYICON: a
        // ring of 12.8 pixels at the top left and a shaft starting a third of the way in.
        P.drawEllipse(QRectF(2, 2, W / 2.5, H / 2.5));
        P.drawRect(QRectF(W / 3.0, H / 3.0, W / 8.0, H * 0.6));
        P.drawRect(QRectF(W / 3.0 + W / 8.0, H * 0.7, W / 6.0, H / 10.0));
        P.drawRect(QRectF(W / 3.0 + W / 8.0, H * 0.85, W / 8.0, H / 10.0));
    }
}

}  // namespace

// Returns null for any name other than the four dialog icons and KEYICON. The dialog icons are 48
// × 64 and the key is 32 × 32.
std::unique_ptr<TBitmap> ProLoadBitmap(const std::string& Name)
{
    int w = 48, h = 64;
    if (Name == "KEYICON")
        w = h = 32;
    else if (Name != "QUESTIONICON" && Name != "EXCLAMATIONICON" && Name != "INFORMATIONICON" && Name != "STOPICON")
        return nullptr;
    QImage image(w, h, QImage::Format_RGB32);
    // The background is the button-face colour so the icon blends with the dialog.
    image.fill(TColorToQColor(clBtnFace));
    {
        // The painter lives in its own scope so drawing has ended before the image is converted.
        QPainter p(&image);
        DrawSign(p, Name, w, h);
    }
    auto bitmap = std::make_unique<TBitmap>();
    QImageToTBitmap(image, *bitmap);
    // Reduced to 4 bits per pixel after conversion.
    bitmap->SetPixelFormat(pf4bit);
    return bitmap;
}
