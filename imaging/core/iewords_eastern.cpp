// The built-in message words of Greek, Russian, Polish and Czech:
// one text per word, in key order.
#include "imaging/core/iewords_table.h"

#include <iterator>

const char* const IEWordsGreek[] = {
    "Προεπισκόπηση",  // IEMSG_PREVIEW
    "Πρωτότυπο",  // IEMSG_SOURCE
    "Αποτέλεσμα",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Άκυρο",  // IEMSG_CANCEL
    "Κλείδωμα προεπισκόπησης",  // IEMSG_LOCKPREVIEW
    "Αντιγραφή αποτελέσματος στο πρωτότυπο",  // IEMSG_COPYRESULTTOSOURCE
    "Αντίθεση",  // IEMSG_CONTRAST
    "Φωτεινότητα",  // IEMSG_BRIGHTNESS
    "Απόχρωση",  // IEMSG_HUE
    "Κορεσμός",  // IEMSG_SATURATION
    "Τιμή",  // IEMSG_VALUE
    "Βασικό χρώμα",  // IEMSG_BASECOLOR
    "Νέο χρώμα",  // IEMSG_NEWCOLOR
    "Λαμπρότητα",  // IEMSG_LUMINOSITY
    "Κόκκινο",  // IEMSG_RED
    "Πράσινο",  // IEMSG_GREEN
    "Μπλε",  // IEMSG_BLUE
    "Τιμές φίλτρου",  // IEMSG_FILTERVALUES
    "Προεπιλογές",  // IEMSG_PRESETS
    "Διαιρέτης",  // IEMSG_DIVISOR
    "Φόρτωση",  // IEMSG_LOAD
    "Αποθήκευση",  // IEMSG_SAVE
    "Εξισορρόπηση",  // IEMSG_EQUALIZATION
    "Κατώφλι",  // IEMSG_THRESHOLD
    "Εξισορρόπηση",  // IEMSG_EQUALIZE
    "Ιστόγραμμα",  // IEMSG_HISTOGRAM
    "Γκρι",  // IEMSG_GRAY
    "Φως",  // IEMSG_LIGHT
    "Αριστερά",  // IEMSG_LEFT
    "Πάνω",  // IEMSG_TOP
    "Πλάτος",  // IEMSG_WIDTH
    "Ύψος",  // IEMSG_HEIGHT
    "Χρώμα",  // IEMSG_COLOR
    "Ποσοστό αρχικής εικόνας",  // IEMSG_SOURCEIMAGEQUANTITY
    "Φακός",  // IEMSG_LENS
    "Διάθλαση",  // IEMSG_REFRACTION
    "Προεπισκόπηση παραμέτρων",  // IEMSG_PARAMETERSPREVIEW
    "Ποιότητα",  // IEMSG_QUALITY
    "Μέθοδος DCT",  // IEMSG_DCTMETHOD
    "Συντελεστής εξομάλυνσης",  // IEMSG_SMOOTHINGFACTOR
    "Κλίμακα του γκρι",  // IEMSG_GRAYSCALE
    "Βέλτιστο Huffman",  // IEMSG_OPTIMALHUFFMAN
    "Αρχικό μέγεθος",  // IEMSG_ORIGINALSIZE
    "Συμπιεσμένο μέγεθος",  // IEMSG_COMPRESSEDSIZE
    "Για προχωρημένους",  // IEMSG_ADVANCED
    "Προοδευτική",  // IEMSG_PROGRESSIVE
    "Συμπίεση",  // IEMSG_COMPRESSION
    "Δείκτης εικόνας",  // IEMSG_IMAGEINDEX
    "Φωτομετρική",  // IEMSG_PHOTOMETRIC
    "Πληροφορίες σαρωμένου εγγράφου",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Όνομα",  // IEMSG_NAME
    "Περιγραφή",  // IEMSG_DESCRIPTION
    "Όνομα σελίδας",  // IEMSG_PAGENAME
    "Αριθμός σελίδας",  // IEMSG_PAGENUMBER
    "από",  // IEMSG_OF
    "Οριζ. θέση (ίντσες)",  // IEMSG_HORIZPOSITIONINCH
    "Κατακ. θέση (ίντσες)",  // IEMSG_VERTPOSITIONINCH
    "Χρώματα",  // IEMSG_COLORS
    "Διαφανές",  // IEMSG_TRANSPARENT
    "Διαφανές χρώμα",  // IEMSG_TRANSPARENTCOLOR
    "Πεπλεγμένο",  // IEMSG_INTERLACED
    "Φόντο",  // IEMSG_BACKGROUND
    "Οριζ. θέση",  // IEMSG_HORIZPOSITION
    "Κατακ. θέση",  // IEMSG_VERTPOSITION
    "Χρόνος καθυστέρησης",  // IEMSG_DELAYTIME
    "Φίλτρο",  // IEMSG_FILTER
    "Κύμα",  // IEMSG_WAVE
    "Πλάτος κύματος",  // IEMSG_AMPLITUDE
    "Μήκος κύματος",  // IEMSG_WAVELENGTH
    "Φάση",  // IEMSG_PHASE
    "Ανακλαστικό",  // IEMSG_REFLECTIVE
    "Φίλτρο χρήστη",  // IEMSG_USERFILTER
    "Μορφολογικά φίλτρα",  // IEMSG_MORPHFILTER
    "Μέγεθος παραθύρου",  // IEMSG_WINDOWSIZE
    "Μέγιστο",  // IEMSG_MAXIMUM
    "Ελάχιστο",  // IEMSG_MINIMUM
    "Διάνοιξη",  // IEMSG_OPEN
    "Σύγκλειση",  // IEMSG_CLOSE
    "Περιστροφή",  // IEMSG_ROTATE
    "Αναστροφή",  // IEMSG_FLIP
    "Οριζόντια",  // IEMSG_FLIPHOR
    "Κατακόρυφα",  // IEMSG_FLIPVER
    "Εικόνα στο πεδίο συχνοτήτων",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Επιλέξτε την περιοχή για καθαρισμό",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Απαλοιφή",  // IEMSG_CLEAR
    "Επαναφορά",  // IEMSG_RESET
    "Κίνηση",  // IEMSG_ANIMATE
    "Φόρτωση φίλτρου",  // IEMSG_LOADFILTER
    "Αποθήκευση φίλτρου",  // IEMSG_SAVEFILTER
    "Χάρτης ανάγλυφου",  // IEMSG_BUMPMAP
    "Εκτύπωση",  // IEMSG_PRINT
    "Περιθώρια",  // IEMSG_MARGINS
    "ίντσες",  // IEMSG_INCHES
    "Δεξιά",  // IEMSG_RIGHT
    "Κάτω",  // IEMSG_BOTTOM
    "Θέση",  // IEMSG_POSITION
    "Μέγεθος",  // IEMSG_SIZE
    "Κανονικό",  // IEMSG_NORMAL
    "Προσαρμογή στη σελίδα",  // IEMSG_FITTOPAGE
    "Επέκταση στη σελίδα",  // IEMSG_STRETCHTOPAGE
    "Καθορισμένο μέγεθος",  // IEMSG_SPECIFIEDSIZE
    "Διόρθωση γάμμα",  // IEMSG_GAMMACORRECTION
    "Τιμή",  // IEMSG_VALUE2
    "Ρύθμιση εκτύπωσης",  // IEMSG_PRINTSETUP
    "Αριστερό περιθώριο",  // IEMSG_LEFTMARGIN
    "Επάνω περιθώριο",  // IEMSG_TOPMARGIN
    "Δεξί περιθώριο",  // IEMSG_RIGHTMARGIN
    "Κάτω περιθώριο",  // IEMSG_BOTTOMMARGIN
    "Θέση/μέγεθος",  // IEMSG_LOCATIONSIZE
    "Πάνω αριστερά",  // IEMSG_TOPLEFT
    "Πάνω στο κέντρο",  // IEMSG_TOPCENTER
    "Πάνω δεξιά",  // IEMSG_TOPRIGHT
    "Κέντρο αριστερά",  // IEMSG_CENTERLEFT
    "Κέντρο",  // IEMSG_CENTER
    "Κέντρο δεξιά",  // IEMSG_CENTERRIGHT
    "Κάτω αριστερά",  // IEMSG_BOTTOMLEFT
    "Κάτω στο κέντρο",  // IEMSG_BOTTOMCENTER
    "Κάτω δεξιά",  // IEMSG_BOTTOMRIGHT
    "Κλείσιμο",  // IEMSG_CLOSE2
    "Εφαρμογή",  // IEMSG_APPLY
    "Μονάδες μέτρησης",  // IEMSG_MEASUREUNITS
    "Μονάδες",  // IEMSG_UNITS
    "Ρυθμός",  // IEMSG_RATE
    "Όλα τα γραφικά",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Αρχείο",  // IEMSG_FILE
    "Μνήμη",  // IEMSG_MEM
    "Ενημερώνει αυτόματα την προεπισκόπηση με τις αλλαγές που επιλέξατε",  // IEMSG_LOCKPREVIEWHINT
    "Εκτύπωση όλων",  // IEMSG_PRINTALL
    "Εκτύπωση επιλεγμένων",  // IEMSG_PRINTSELECTED
    "Κοινά αρχεία γραφικών",  // IEMSG_COMMONGRAPHICFILES
    "Όλα τα αρχεία",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsGreek) == IEMsgWordCount);

const char* const IEWordsRussian[] = {
    "Просмотр",  // IEMSG_PREVIEW
    "Оригинал",  // IEMSG_SOURCE
    "Результат",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Отмена",  // IEMSG_CANCEL
    "Заблокировать просмотр",  // IEMSG_LOCKPREVIEW
    "Копировать результат в оригинал",  // IEMSG_COPYRESULTTOSOURCE
    "Контраст",  // IEMSG_CONTRAST
    "Яркость",  // IEMSG_BRIGHTNESS
    "Оттенок",  // IEMSG_HUE
    "Насыщенность",  // IEMSG_SATURATION
    "Значение",  // IEMSG_VALUE
    "Исходный цвет",  // IEMSG_BASECOLOR
    "Новый цвет",  // IEMSG_NEWCOLOR
    "Светимость",  // IEMSG_LUMINOSITY
    "Красный",  // IEMSG_RED
    "Зелёный",  // IEMSG_GREEN
    "Синий",  // IEMSG_BLUE
    "Значения фильтра",  // IEMSG_FILTERVALUES
    "Предустановки",  // IEMSG_PRESETS
    "Делитель",  // IEMSG_DIVISOR
    "Загрузить",  // IEMSG_LOAD
    "Сохранить",  // IEMSG_SAVE
    "Выравнивание",  // IEMSG_EQUALIZATION
    "Порог",  // IEMSG_THRESHOLD
    "Выровнять",  // IEMSG_EQUALIZE
    "Гистограмма",  // IEMSG_HISTOGRAM
    "Серый",  // IEMSG_GRAY
    "Свет",  // IEMSG_LIGHT
    "Слева",  // IEMSG_LEFT
    "Сверху",  // IEMSG_TOP
    "Ширина",  // IEMSG_WIDTH
    "Высота",  // IEMSG_HEIGHT
    "Цвет",  // IEMSG_COLOR
    "Доля исходного изображения",  // IEMSG_SOURCEIMAGEQUANTITY
    "Линза",  // IEMSG_LENS
    "Преломление",  // IEMSG_REFRACTION
    "Просмотр параметров",  // IEMSG_PARAMETERSPREVIEW
    "Качество",  // IEMSG_QUALITY
    "Метод DCT",  // IEMSG_DCTMETHOD
    "Коэффициент сглаживания",  // IEMSG_SMOOTHINGFACTOR
    "Оттенки серого",  // IEMSG_GRAYSCALE
    "Оптимальный код Хаффмана",  // IEMSG_OPTIMALHUFFMAN
    "Исходный размер",  // IEMSG_ORIGINALSIZE
    "Размер после сжатия",  // IEMSG_COMPRESSEDSIZE
    "Дополнительно",  // IEMSG_ADVANCED
    "Прогрессивный",  // IEMSG_PROGRESSIVE
    "Сжатие",  // IEMSG_COMPRESSION
    "Номер изображения",  // IEMSG_IMAGEINDEX
    "Фотометрия",  // IEMSG_PHOTOMETRIC
    "Сведения о сканированном документе",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Имя",  // IEMSG_NAME
    "Описание",  // IEMSG_DESCRIPTION
    "Имя страницы",  // IEMSG_PAGENAME
    "Номер страницы",  // IEMSG_PAGENUMBER
    "из",  // IEMSG_OF
    "Гориз. позиция (дюймы)",  // IEMSG_HORIZPOSITIONINCH
    "Верт. позиция (дюймы)",  // IEMSG_VERTPOSITIONINCH
    "Цвета",  // IEMSG_COLORS
    "Прозрачный",  // IEMSG_TRANSPARENT
    "Прозрачный цвет",  // IEMSG_TRANSPARENTCOLOR
    "Чересстрочный",  // IEMSG_INTERLACED
    "Фон",  // IEMSG_BACKGROUND
    "Гориз. позиция",  // IEMSG_HORIZPOSITION
    "Верт. позиция",  // IEMSG_VERTPOSITION
    "Задержка",  // IEMSG_DELAYTIME
    "Фильтр",  // IEMSG_FILTER
    "Волна",  // IEMSG_WAVE
    "Амплитуда",  // IEMSG_AMPLITUDE
    "Длина волны",  // IEMSG_WAVELENGTH
    "Фаза",  // IEMSG_PHASE
    "Отражение",  // IEMSG_REFLECTIVE
    "Пользовательский фильтр",  // IEMSG_USERFILTER
    "Морфологические фильтры",  // IEMSG_MORPHFILTER
    "Размер окна",  // IEMSG_WINDOWSIZE
    "Максимум",  // IEMSG_MAXIMUM
    "Минимум",  // IEMSG_MINIMUM
    "Размыкание",  // IEMSG_OPEN
    "Замыкание",  // IEMSG_CLOSE
    "Повернуть",  // IEMSG_ROTATE
    "Отразить",  // IEMSG_FLIP
    "По горизонтали",  // IEMSG_FLIPHOR
    "По вертикали",  // IEMSG_FLIPVER
    "Изображение в частотной области",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Выделите область для очистки",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Очистить",  // IEMSG_CLEAR
    "Сбросить",  // IEMSG_RESET
    "Анимировать",  // IEMSG_ANIMATE
    "Загрузить фильтр",  // IEMSG_LOADFILTER
    "Сохранить фильтр",  // IEMSG_SAVEFILTER
    "Карта рельефа",  // IEMSG_BUMPMAP
    "Печать",  // IEMSG_PRINT
    "Поля",  // IEMSG_MARGINS
    "дюймы",  // IEMSG_INCHES
    "Справа",  // IEMSG_RIGHT
    "Снизу",  // IEMSG_BOTTOM
    "Положение",  // IEMSG_POSITION
    "Размер",  // IEMSG_SIZE
    "Обычный",  // IEMSG_NORMAL
    "По размеру страницы",  // IEMSG_FITTOPAGE
    "Растянуть на страницу",  // IEMSG_STRETCHTOPAGE
    "Заданный размер",  // IEMSG_SPECIFIEDSIZE
    "Гамма-коррекция",  // IEMSG_GAMMACORRECTION
    "Значение",  // IEMSG_VALUE2
    "Настройка печати",  // IEMSG_PRINTSETUP
    "Левое поле",  // IEMSG_LEFTMARGIN
    "Верхнее поле",  // IEMSG_TOPMARGIN
    "Правое поле",  // IEMSG_RIGHTMARGIN
    "Нижнее поле",  // IEMSG_BOTTOMMARGIN
    "Положение/размер",  // IEMSG_LOCATIONSIZE
    "Вверху слева",  // IEMSG_TOPLEFT
    "Вверху по центру",  // IEMSG_TOPCENTER
    "Вверху справа",  // IEMSG_TOPRIGHT
    "По центру слева",  // IEMSG_CENTERLEFT
    "По центру",  // IEMSG_CENTER
    "По центру справа",  // IEMSG_CENTERRIGHT
    "Внизу слева",  // IEMSG_BOTTOMLEFT
    "Внизу по центру",  // IEMSG_BOTTOMCENTER
    "Внизу справа",  // IEMSG_BOTTOMRIGHT
    "Закрыть",  // IEMSG_CLOSE2
    "Применить",  // IEMSG_APPLY
    "Единицы измерения",  // IEMSG_MEASUREUNITS
    "Единицы",  // IEMSG_UNITS
    "Частота",  // IEMSG_RATE
    "Все изображения",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Файл",  // IEMSG_FILE
    "Память",  // IEMSG_MEM
    "Автоматически обновляет просмотр с учётом выбранных изменений",  // IEMSG_LOCKPREVIEWHINT
    "Печатать все",  // IEMSG_PRINTALL
    "Печатать выбранные",  // IEMSG_PRINTSELECTED
    "Распространённые графические файлы",  // IEMSG_COMMONGRAPHICFILES
    "Все файлы",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsRussian) == IEMsgWordCount);

const char* const IEWordsPolish[] = {
    "Podgląd",  // IEMSG_PREVIEW
    "Oryginał",  // IEMSG_SOURCE
    "Wynik",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Anuluj",  // IEMSG_CANCEL
    "Zablokuj podgląd",  // IEMSG_LOCKPREVIEW
    "Kopiuj wynik do oryginału",  // IEMSG_COPYRESULTTOSOURCE
    "Kontrast",  // IEMSG_CONTRAST
    "Jasność",  // IEMSG_BRIGHTNESS
    "Odcień",  // IEMSG_HUE
    "Nasycenie",  // IEMSG_SATURATION
    "Wartość",  // IEMSG_VALUE
    "Kolor bazowy",  // IEMSG_BASECOLOR
    "Nowy kolor",  // IEMSG_NEWCOLOR
    "Luminancja",  // IEMSG_LUMINOSITY
    "Czerwony",  // IEMSG_RED
    "Zielony",  // IEMSG_GREEN
    "Niebieski",  // IEMSG_BLUE
    "Wartości filtru",  // IEMSG_FILTERVALUES
    "Ustawienia wstępne",  // IEMSG_PRESETS
    "Dzielnik",  // IEMSG_DIVISOR
    "Wczytaj",  // IEMSG_LOAD
    "Zapisz",  // IEMSG_SAVE
    "Wyrównanie",  // IEMSG_EQUALIZATION
    "Próg",  // IEMSG_THRESHOLD
    "Wyrównaj",  // IEMSG_EQUALIZE
    "Histogram",  // IEMSG_HISTOGRAM
    "Szary",  // IEMSG_GRAY
    "Światło",  // IEMSG_LIGHT
    "Od lewej",  // IEMSG_LEFT
    "Od góry",  // IEMSG_TOP
    "Szerokość",  // IEMSG_WIDTH
    "Wysokość",  // IEMSG_HEIGHT
    "Kolor",  // IEMSG_COLOR
    "Udział obrazu oryginalnego",  // IEMSG_SOURCEIMAGEQUANTITY
    "Soczewka",  // IEMSG_LENS
    "Załamanie",  // IEMSG_REFRACTION
    "Podgląd parametrów",  // IEMSG_PARAMETERSPREVIEW
    "Jakość",  // IEMSG_QUALITY
    "Metoda DCT",  // IEMSG_DCTMETHOD
    "Współczynnik wygładzania",  // IEMSG_SMOOTHINGFACTOR
    "Skala szarości",  // IEMSG_GRAYSCALE
    "Optymalny Huffman",  // IEMSG_OPTIMALHUFFMAN
    "Rozmiar oryginalny",  // IEMSG_ORIGINALSIZE
    "Rozmiar po kompresji",  // IEMSG_COMPRESSEDSIZE
    "Zaawansowane",  // IEMSG_ADVANCED
    "Progresywny",  // IEMSG_PROGRESSIVE
    "Kompresja",  // IEMSG_COMPRESSION
    "Indeks obrazu",  // IEMSG_IMAGEINDEX
    "Fotometria",  // IEMSG_PHOTOMETRIC
    "Informacje o zeskanowanym dokumencie",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Nazwa",  // IEMSG_NAME
    "Opis",  // IEMSG_DESCRIPTION
    "Nazwa strony",  // IEMSG_PAGENAME
    "Numer strony",  // IEMSG_PAGENUMBER
    "z",  // IEMSG_OF
    "Poz. pozioma (cale)",  // IEMSG_HORIZPOSITIONINCH
    "Poz. pionowa (cale)",  // IEMSG_VERTPOSITIONINCH
    "Kolory",  // IEMSG_COLORS
    "Przezroczysty",  // IEMSG_TRANSPARENT
    "Kolor przezroczysty",  // IEMSG_TRANSPARENTCOLOR
    "Z przeplotem",  // IEMSG_INTERLACED
    "Tło",  // IEMSG_BACKGROUND
    "Poz. pozioma",  // IEMSG_HORIZPOSITION
    "Poz. pionowa",  // IEMSG_VERTPOSITION
    "Opóźnienie",  // IEMSG_DELAYTIME
    "Filtr",  // IEMSG_FILTER
    "Fala",  // IEMSG_WAVE
    "Amplituda",  // IEMSG_AMPLITUDE
    "Długość fali",  // IEMSG_WAVELENGTH
    "Faza",  // IEMSG_PHASE
    "Odblaskowy",  // IEMSG_REFLECTIVE
    "Filtr użytkownika",  // IEMSG_USERFILTER
    "Filtry morfologiczne",  // IEMSG_MORPHFILTER
    "Rozmiar okna",  // IEMSG_WINDOWSIZE
    "Maksimum",  // IEMSG_MAXIMUM
    "Minimum",  // IEMSG_MINIMUM
    "Otwarcie",  // IEMSG_OPEN
    "Zamknięcie",  // IEMSG_CLOSE
    "Obróć",  // IEMSG_ROTATE
    "Odbij",  // IEMSG_FLIP
    "Poziomo",  // IEMSG_FLIPHOR
    "Pionowo",  // IEMSG_FLIPVER
    "Obraz w dziedzinie częstotliwości",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Zaznacz obszar do wyczyszczenia",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Wyczyść",  // IEMSG_CLEAR
    "Resetuj",  // IEMSG_RESET
    "Animuj",  // IEMSG_ANIMATE
    "Wczytaj filtr",  // IEMSG_LOADFILTER
    "Zapisz filtr",  // IEMSG_SAVEFILTER
    "Mapa wypukłości",  // IEMSG_BUMPMAP
    "Drukuj",  // IEMSG_PRINT
    "Marginesy",  // IEMSG_MARGINS
    "cale",  // IEMSG_INCHES
    "Od prawej",  // IEMSG_RIGHT
    "Od dołu",  // IEMSG_BOTTOM
    "Pozycja",  // IEMSG_POSITION
    "Rozmiar",  // IEMSG_SIZE
    "Normalny",  // IEMSG_NORMAL
    "Dopasuj do strony",  // IEMSG_FITTOPAGE
    "Rozciągnij na stronę",  // IEMSG_STRETCHTOPAGE
    "Określony rozmiar",  // IEMSG_SPECIFIEDSIZE
    "Korekcja gamma",  // IEMSG_GAMMACORRECTION
    "Wartość",  // IEMSG_VALUE2
    "Ustawienia wydruku",  // IEMSG_PRINTSETUP
    "Lewy margines",  // IEMSG_LEFTMARGIN
    "Górny margines",  // IEMSG_TOPMARGIN
    "Prawy margines",  // IEMSG_RIGHTMARGIN
    "Dolny margines",  // IEMSG_BOTTOMMARGIN
    "Położenie/rozmiar",  // IEMSG_LOCATIONSIZE
    "U góry z lewej",  // IEMSG_TOPLEFT
    "U góry na środku",  // IEMSG_TOPCENTER
    "U góry z prawej",  // IEMSG_TOPRIGHT
    "Na środku z lewej",  // IEMSG_CENTERLEFT
    "Na środku",  // IEMSG_CENTER
    "Na środku z prawej",  // IEMSG_CENTERRIGHT
    "U dołu z lewej",  // IEMSG_BOTTOMLEFT
    "U dołu na środku",  // IEMSG_BOTTOMCENTER
    "U dołu z prawej",  // IEMSG_BOTTOMRIGHT
    "Zamknij",  // IEMSG_CLOSE2
    "Zastosuj",  // IEMSG_APPLY
    "Jednostki miary",  // IEMSG_MEASUREUNITS
    "Jednostki",  // IEMSG_UNITS
    nullptr,  // IEMSG_RATE: no text of its own
    "Wszystkie grafiki",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Plik",  // IEMSG_FILE
    "Pamięć",  // IEMSG_MEM
    "Automatycznie aktualizuje podgląd o wybrane zmiany",  // IEMSG_LOCKPREVIEWHINT
    "Drukuj wszystkie",  // IEMSG_PRINTALL
    "Drukuj zaznaczone",  // IEMSG_PRINTSELECTED
    "Popularne pliki graficzne",  // IEMSG_COMMONGRAPHICFILES
    "Wszystkie pliki",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsPolish) == IEMsgWordCount);

const char* const IEWordsCzech[] = {
    "Náhled",  // IEMSG_PREVIEW
    "Originál",  // IEMSG_SOURCE
    "Výsledek",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Storno",  // IEMSG_CANCEL
    "Zamknout náhled",  // IEMSG_LOCKPREVIEW
    "Kopírovat výsledek do originálu",  // IEMSG_COPYRESULTTOSOURCE
    "Kontrast",  // IEMSG_CONTRAST
    "Jas",  // IEMSG_BRIGHTNESS
    "Odstín",  // IEMSG_HUE
    "Sytost",  // IEMSG_SATURATION
    "Hodnota",  // IEMSG_VALUE
    "Základní barva",  // IEMSG_BASECOLOR
    "Nová barva",  // IEMSG_NEWCOLOR
    "Světlost",  // IEMSG_LUMINOSITY
    "Červená",  // IEMSG_RED
    "Zelená",  // IEMSG_GREEN
    "Modrá",  // IEMSG_BLUE
    "Hodnoty filtru",  // IEMSG_FILTERVALUES
    "Předvolby",  // IEMSG_PRESETS
    "Dělitel",  // IEMSG_DIVISOR
    "Načíst",  // IEMSG_LOAD
    "Uložit",  // IEMSG_SAVE
    "Vyrovnání",  // IEMSG_EQUALIZATION
    "Práh",  // IEMSG_THRESHOLD
    "Vyrovnat",  // IEMSG_EQUALIZE
    "Histogram",  // IEMSG_HISTOGRAM
    "Šedá",  // IEMSG_GRAY
    "Světlo",  // IEMSG_LIGHT
    "Vlevo",  // IEMSG_LEFT
    "Nahoře",  // IEMSG_TOP
    "Šířka",  // IEMSG_WIDTH
    "Výška",  // IEMSG_HEIGHT
    "Barva",  // IEMSG_COLOR
    "Podíl původního obrázku",  // IEMSG_SOURCEIMAGEQUANTITY
    "Čočka",  // IEMSG_LENS
    "Lom",  // IEMSG_REFRACTION
    "Náhled parametrů",  // IEMSG_PARAMETERSPREVIEW
    "Kvalita",  // IEMSG_QUALITY
    "Metoda DCT",  // IEMSG_DCTMETHOD
    "Faktor vyhlazení",  // IEMSG_SMOOTHINGFACTOR
    "Stupně šedi",  // IEMSG_GRAYSCALE
    "Optimální Huffman",  // IEMSG_OPTIMALHUFFMAN
    "Původní velikost",  // IEMSG_ORIGINALSIZE
    "Komprimovaná velikost",  // IEMSG_COMPRESSEDSIZE
    "Upřesnit",  // IEMSG_ADVANCED
    "Progresivní",  // IEMSG_PROGRESSIVE
    "Komprese",  // IEMSG_COMPRESSION
    "Index obrázku",  // IEMSG_IMAGEINDEX
    "Fotometrie",  // IEMSG_PHOTOMETRIC
    "Informace o naskenovaném dokumentu",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Název",  // IEMSG_NAME
    "Popis",  // IEMSG_DESCRIPTION
    "Název stránky",  // IEMSG_PAGENAME
    "Číslo stránky",  // IEMSG_PAGENUMBER
    "z",  // IEMSG_OF
    "Vodor. pozice (palce)",  // IEMSG_HORIZPOSITIONINCH
    "Svislá pozice (palce)",  // IEMSG_VERTPOSITIONINCH
    "Barvy",  // IEMSG_COLORS
    "Průhledný",  // IEMSG_TRANSPARENT
    "Průhledná barva",  // IEMSG_TRANSPARENTCOLOR
    "Prokládaný",  // IEMSG_INTERLACED
    "Pozadí",  // IEMSG_BACKGROUND
    "Vodor. pozice",  // IEMSG_HORIZPOSITION
    "Svislá pozice",  // IEMSG_VERTPOSITION
    "Zpoždění",  // IEMSG_DELAYTIME
    "Filtr",  // IEMSG_FILTER
    "Vlna",  // IEMSG_WAVE
    "Amplituda",  // IEMSG_AMPLITUDE
    "Vlnová délka",  // IEMSG_WAVELENGTH
    "Fáze",  // IEMSG_PHASE
    "Odrazivý",  // IEMSG_REFLECTIVE
    "Uživatelský filtr",  // IEMSG_USERFILTER
    "Morfologické filtry",  // IEMSG_MORPHFILTER
    "Velikost okna",  // IEMSG_WINDOWSIZE
    "Maximum",  // IEMSG_MAXIMUM
    "Minimum",  // IEMSG_MINIMUM
    "Otevření",  // IEMSG_OPEN
    "Uzavření",  // IEMSG_CLOSE
    "Otočit",  // IEMSG_ROTATE
    "Převrátit",  // IEMSG_FLIP
    "Vodorovně",  // IEMSG_FLIPHOR
    "Svisle",  // IEMSG_FLIPVER
    "Obrázek ve frekvenční oblasti",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Vyberte oblast k vyčištění",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Vymazat",  // IEMSG_CLEAR
    "Obnovit",  // IEMSG_RESET
    "Animovat",  // IEMSG_ANIMATE
    "Načíst filtr",  // IEMSG_LOADFILTER
    "Uložit filtr",  // IEMSG_SAVEFILTER
    "Reliéfní mapa",  // IEMSG_BUMPMAP
    "Tisk",  // IEMSG_PRINT
    "Okraje",  // IEMSG_MARGINS
    "palce",  // IEMSG_INCHES
    "Vpravo",  // IEMSG_RIGHT
    "Dole",  // IEMSG_BOTTOM
    "Pozice",  // IEMSG_POSITION
    "Velikost",  // IEMSG_SIZE
    "Normální",  // IEMSG_NORMAL
    "Přizpůsobit stránce",  // IEMSG_FITTOPAGE
    "Roztáhnout na stránku",  // IEMSG_STRETCHTOPAGE
    "Zadaná velikost",  // IEMSG_SPECIFIEDSIZE
    "Korekce gama",  // IEMSG_GAMMACORRECTION
    "Hodnota",  // IEMSG_VALUE2
    "Nastavení tisku",  // IEMSG_PRINTSETUP
    "Levý okraj",  // IEMSG_LEFTMARGIN
    "Horní okraj",  // IEMSG_TOPMARGIN
    "Pravý okraj",  // IEMSG_RIGHTMARGIN
    "Dolní okraj",  // IEMSG_BOTTOMMARGIN
    "Umístění/velikost",  // IEMSG_LOCATIONSIZE
    "Vlevo nahoře",  // IEMSG_TOPLEFT
    "Nahoře uprostřed",  // IEMSG_TOPCENTER
    "Vpravo nahoře",  // IEMSG_TOPRIGHT
    "Vlevo uprostřed",  // IEMSG_CENTERLEFT
    "Uprostřed",  // IEMSG_CENTER
    "Vpravo uprostřed",  // IEMSG_CENTERRIGHT
    "Vlevo dole",  // IEMSG_BOTTOMLEFT
    "Dole uprostřed",  // IEMSG_BOTTOMCENTER
    "Vpravo dole",  // IEMSG_BOTTOMRIGHT
    "Zavřít",  // IEMSG_CLOSE2
    "Použít",  // IEMSG_APPLY
    "Měrné jednotky",  // IEMSG_MEASUREUNITS
    "Jednotky",  // IEMSG_UNITS
    "Frekvence",  // IEMSG_RATE
    "Všechny obrázky",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Soubor",  // IEMSG_FILE
    "Paměť",  // IEMSG_MEM
    "Automaticky aktualizuje náhled podle vybraných změn",  // IEMSG_LOCKPREVIEWHINT
    "Tisknout vše",  // IEMSG_PRINTALL
    "Tisknout vybrané",  // IEMSG_PRINTSELECTED
    "Běžné grafické soubory",  // IEMSG_COMMONGRAPHICFILES
    "Všechny soubory",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsCzech) == IEMsgWordCount);
