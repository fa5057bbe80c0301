// The built-in message words of English, Italian, German, Spanish, French, Portuguese, Dutch,
// Swedish and Finnish:
// one text per word, in key order.
#include "imaging/core/iewords_table.h"

#include <iterator>

const char* const IEWordsEnglish[] = {
    "Preview",  // IEMSG_PREVIEW
    "Original",  // IEMSG_SOURCE
    "Result",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Cancel",  // IEMSG_CANCEL
    "Lock preview",  // IEMSG_LOCKPREVIEW
    "Copy Result to Original",  // IEMSG_COPYRESULTTOSOURCE
    "Contrast",  // IEMSG_CONTRAST
    "Brightness",  // IEMSG_BRIGHTNESS
    "Hue",  // IEMSG_HUE
    "Saturation",  // IEMSG_SATURATION
    "Value",  // IEMSG_VALUE
    "Base color",  // IEMSG_BASECOLOR
    "New color",  // IEMSG_NEWCOLOR
    "Luminosity",  // IEMSG_LUMINOSITY
    "Red",  // IEMSG_RED
    "Green",  // IEMSG_GREEN
    "Blue",  // IEMSG_BLUE
    "Filter values",  // IEMSG_FILTERVALUES
    "Presets",  // IEMSG_PRESETS
    "Divisor",  // IEMSG_DIVISOR
    "Load",  // IEMSG_LOAD
    "Save",  // IEMSG_SAVE
    "Equalization",  // IEMSG_EQUALIZATION
    "Threshold",  // IEMSG_THRESHOLD
    "Equalize",  // IEMSG_EQUALIZE
    "Histogram",  // IEMSG_HISTOGRAM
    "Gray",  // IEMSG_GRAY
    "Light",  // IEMSG_LIGHT
    "Left",  // IEMSG_LEFT
    "Top",  // IEMSG_TOP
    "Width",  // IEMSG_WIDTH
    "Height",  // IEMSG_HEIGHT
    "Color",  // IEMSG_COLOR
    "Original image quantity",  // IEMSG_SOURCEIMAGEQUANTITY
    "Lens",  // IEMSG_LENS
    "Refraction",  // IEMSG_REFRACTION
    "Parameters Preview",  // IEMSG_PARAMETERSPREVIEW
    "Quality",  // IEMSG_QUALITY
    "DCT method",  // IEMSG_DCTMETHOD
    "Smoothing factor",  // IEMSG_SMOOTHINGFACTOR
    "Gray scale",  // IEMSG_GRAYSCALE
    "Optimal Huffman",  // IEMSG_OPTIMALHUFFMAN
    "Original size",  // IEMSG_ORIGINALSIZE
    "Compressed size",  // IEMSG_COMPRESSEDSIZE
    "Advanced",  // IEMSG_ADVANCED
    "Progressive",  // IEMSG_PROGRESSIVE
    "Compression",  // IEMSG_COMPRESSION
    "Image index",  // IEMSG_IMAGEINDEX
    "Photometric",  // IEMSG_PHOTOMETRIC
    "Scanned document info",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Name",  // IEMSG_NAME
    "Description",  // IEMSG_DESCRIPTION
    "Page name",  // IEMSG_PAGENAME
    "Page number",  // IEMSG_PAGENUMBER
    "of",  // IEMSG_OF
    "Horiz. Position (inch)",  // IEMSG_HORIZPOSITIONINCH
    "Vert. Position (inch)",  // IEMSG_VERTPOSITIONINCH
    "Colors",  // IEMSG_COLORS
    "Transparent",  // IEMSG_TRANSPARENT
    "Transparent color",  // IEMSG_TRANSPARENTCOLOR
    "Interlaced",  // IEMSG_INTERLACED
    "Background",  // IEMSG_BACKGROUND
    "Horiz. Position",  // IEMSG_HORIZPOSITION
    "Vert. Position",  // IEMSG_VERTPOSITION
    "Delay time",  // IEMSG_DELAYTIME
    "Filter",  // IEMSG_FILTER
    "Wave",  // IEMSG_WAVE
    "Amplitude",  // IEMSG_AMPLITUDE
    "Wave length",  // IEMSG_WAVELENGTH
    "Phase",  // IEMSG_PHASE
    "Reflective",  // IEMSG_REFLECTIVE
    "User filter",  // IEMSG_USERFILTER
    "Morphing filters",  // IEMSG_MORPHFILTER
    "Window size",  // IEMSG_WINDOWSIZE
    "Maximum",  // IEMSG_MAXIMUM
    "Minimum",  // IEMSG_MINIMUM
    "Opening",  // IEMSG_OPEN
    "Closing",  // IEMSG_CLOSE
    "Rotate",  // IEMSG_ROTATE
    "Flip",  // IEMSG_FLIP
    "Horizontal",  // IEMSG_FLIPHOR
    "Vertical",  // IEMSG_FLIPVER
    "Frequency domain image",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Select the region to clean",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Clear",  // IEMSG_CLEAR
    "Reset",  // IEMSG_RESET
    "Animate",  // IEMSG_ANIMATE
    "Load filter",  // IEMSG_LOADFILTER
    "Save filter",  // IEMSG_SAVEFILTER
    "Bump map",  // IEMSG_BUMPMAP
    "Print",  // IEMSG_PRINT
    "Margins",  // IEMSG_MARGINS
    "inches",  // IEMSG_INCHES
    "Right",  // IEMSG_RIGHT
    "Bottom",  // IEMSG_BOTTOM
    "Position",  // IEMSG_POSITION
    "Size",  // IEMSG_SIZE
    "Normal",  // IEMSG_NORMAL
    "Fit to page",  // IEMSG_FITTOPAGE
    "Stretch to page",  // IEMSG_STRETCHTOPAGE
    "Specified size",  // IEMSG_SPECIFIEDSIZE
    "Gamma correction",  // IEMSG_GAMMACORRECTION
    "Value",  // IEMSG_VALUE2
    "Print Setup",  // IEMSG_PRINTSETUP
    "Left Margin",  // IEMSG_LEFTMARGIN
    "Top Margin",  // IEMSG_TOPMARGIN
    "Right Margin",  // IEMSG_RIGHTMARGIN
    "Bottom Margin",  // IEMSG_BOTTOMMARGIN
    "Location/size",  // IEMSG_LOCATIONSIZE
    "Top Left",  // IEMSG_TOPLEFT
    "Top Center",  // IEMSG_TOPCENTER
    "Top Right",  // IEMSG_TOPRIGHT
    "Center Left",  // IEMSG_CENTERLEFT
    "Center",  // IEMSG_CENTER
    "Center Right",  // IEMSG_CENTERRIGHT
    "Bottom Left",  // IEMSG_BOTTOMLEFT
    "Bottom Center",  // IEMSG_BOTTOMCENTER
    "Bottom Right",  // IEMSG_BOTTOMRIGHT
    "Close",  // IEMSG_CLOSE2
    "Apply",  // IEMSG_APPLY
    "Measure Units",  // IEMSG_MEASUREUNITS
    "Units",  // IEMSG_UNITS
    "Rate",  // IEMSG_RATE
    "All graphics",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "File",  // IEMSG_FILE
    "Mem",  // IEMSG_MEM
    "Automatically updates your preview with the changes you have selected",  // IEMSG_LOCKPREVIEWHINT
    "Print All",  // IEMSG_PRINTALL
    "Print Selected",  // IEMSG_PRINTSELECTED
    "Common Graphic Files",  // IEMSG_COMMONGRAPHICFILES
    "All Files",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsEnglish) == IEMsgWordCount);

const char* const IEWordsItalian[] = {
    "Anteprima",  // IEMSG_PREVIEW
    "Originale",  // IEMSG_SOURCE
    "Risultato",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Annulla",  // IEMSG_CANCEL
    "Blocca anteprima",  // IEMSG_LOCKPREVIEW
    "Copia il risultato nell'originale",  // IEMSG_COPYRESULTTOSOURCE
    "Contrasto",  // IEMSG_CONTRAST
    "Luminosità",  // IEMSG_BRIGHTNESS
    "Tonalità",  // IEMSG_HUE
    "Saturazione",  // IEMSG_SATURATION
    "Valore",  // IEMSG_VALUE
    "Colore base",  // IEMSG_BASECOLOR
    "Nuovo colore",  // IEMSG_NEWCOLOR
    "Luminanza",  // IEMSG_LUMINOSITY
    "Rosso",  // IEMSG_RED
    "Verde",  // IEMSG_GREEN
    "Blu",  // IEMSG_BLUE
    "Valori del filtro",  // IEMSG_FILTERVALUES
    "Predefiniti",  // IEMSG_PRESETS
    "Divisore",  // IEMSG_DIVISOR
    "Carica",  // IEMSG_LOAD
    "Salva",  // IEMSG_SAVE
    "Equalizzazione",  // IEMSG_EQUALIZATION
    "Soglia",  // IEMSG_THRESHOLD
    "Equalizza",  // IEMSG_EQUALIZE
    "Istogramma",  // IEMSG_HISTOGRAM
    "Grigio",  // IEMSG_GRAY
    "Luce",  // IEMSG_LIGHT
    "Sinistra",  // IEMSG_LEFT
    "Alto",  // IEMSG_TOP
    "Larghezza",  // IEMSG_WIDTH
    "Altezza",  // IEMSG_HEIGHT
    "Colore",  // IEMSG_COLOR
    "Quantità dell'immagine originale",  // IEMSG_SOURCEIMAGEQUANTITY
    "Lente",  // IEMSG_LENS
    "Rifrazione",  // IEMSG_REFRACTION
    "Anteprima parametri",  // IEMSG_PARAMETERSPREVIEW
    "Qualità",  // IEMSG_QUALITY
    "Metodo DCT",  // IEMSG_DCTMETHOD
    "Fattore di smussatura",  // IEMSG_SMOOTHINGFACTOR
    "Scala di grigi",  // IEMSG_GRAYSCALE
    "Huffman ottimizzato",  // IEMSG_OPTIMALHUFFMAN
    "Dimensione originale",  // IEMSG_ORIGINALSIZE
    "Dimensione compressa",  // IEMSG_COMPRESSEDSIZE
    "Avanzate",  // IEMSG_ADVANCED
    "Progressivo",  // IEMSG_PROGRESSIVE
    "Compressione",  // IEMSG_COMPRESSION
    "Indice immagine",  // IEMSG_IMAGEINDEX
    "Fotometrica",  // IEMSG_PHOTOMETRIC
    "Informazioni sul documento acquisito",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Nome",  // IEMSG_NAME
    "Descrizione",  // IEMSG_DESCRIPTION
    "Nome pagina",  // IEMSG_PAGENAME
    "Numero pagina",  // IEMSG_PAGENUMBER
    "di",  // IEMSG_OF
    "Posizione orizz. (pollici)",  // IEMSG_HORIZPOSITIONINCH
    "Posizione vert. (pollici)",  // IEMSG_VERTPOSITIONINCH
    "Colori",  // IEMSG_COLORS
    "Trasparente",  // IEMSG_TRANSPARENT
    "Colore trasparente",  // IEMSG_TRANSPARENTCOLOR
    "Interlacciato",  // IEMSG_INTERLACED
    "Sfondo",  // IEMSG_BACKGROUND
    "Posizione orizz.",  // IEMSG_HORIZPOSITION
    "Posizione vert.",  // IEMSG_VERTPOSITION
    "Tempo di ritardo",  // IEMSG_DELAYTIME
    "Filtro",  // IEMSG_FILTER
    "Onda",  // IEMSG_WAVE
    "Ampiezza",  // IEMSG_AMPLITUDE
    "Lunghezza d'onda",  // IEMSG_WAVELENGTH
    "Fase",  // IEMSG_PHASE
    "Riflettente",  // IEMSG_REFLECTIVE
    "Filtro utente",  // IEMSG_USERFILTER
    "Filtri morfologici",  // IEMSG_MORPHFILTER
    "Dimensione finestra",  // IEMSG_WINDOWSIZE
    "Massimo",  // IEMSG_MAXIMUM
    "Minimo",  // IEMSG_MINIMUM
    "Apertura",  // IEMSG_OPEN
    "Chiusura",  // IEMSG_CLOSE
    "Ruota",  // IEMSG_ROTATE
    "Capovolgi",  // IEMSG_FLIP
    "Orizzontale",  // IEMSG_FLIPHOR
    "Verticale",  // IEMSG_FLIPVER
    "Immagine nel dominio delle frequenze",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Seleziona la regione da pulire",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Cancella",  // IEMSG_CLEAR
    "Ripristina",  // IEMSG_RESET
    "Anima",  // IEMSG_ANIMATE
    "Carica filtro",  // IEMSG_LOADFILTER
    "Salva filtro",  // IEMSG_SAVEFILTER
    "Mappa di rilievo",  // IEMSG_BUMPMAP
    "Stampa",  // IEMSG_PRINT
    "Margini",  // IEMSG_MARGINS
    "pollici",  // IEMSG_INCHES
    "Destra",  // IEMSG_RIGHT
    "Basso",  // IEMSG_BOTTOM
    "Posizione",  // IEMSG_POSITION
    "Dimensione",  // IEMSG_SIZE
    "Normale",  // IEMSG_NORMAL
    "Adatta alla pagina",  // IEMSG_FITTOPAGE
    "Estendi alla pagina",  // IEMSG_STRETCHTOPAGE
    "Dimensione specificata",  // IEMSG_SPECIFIEDSIZE
    "Correzione gamma",  // IEMSG_GAMMACORRECTION
    "Valore",  // IEMSG_VALUE2
    "Impostazioni di stampa",  // IEMSG_PRINTSETUP
    "Margine sinistro",  // IEMSG_LEFTMARGIN
    "Margine superiore",  // IEMSG_TOPMARGIN
    "Margine destro",  // IEMSG_RIGHTMARGIN
    "Margine inferiore",  // IEMSG_BOTTOMMARGIN
    "Posizione/dimensione",  // IEMSG_LOCATIONSIZE
    "In alto a sinistra",  // IEMSG_TOPLEFT
    "In alto al centro",  // IEMSG_TOPCENTER
    "In alto a destra",  // IEMSG_TOPRIGHT
    "Al centro a sinistra",  // IEMSG_CENTERLEFT
    "Al centro",  // IEMSG_CENTER
    "Al centro a destra",  // IEMSG_CENTERRIGHT
    "In basso a sinistra",  // IEMSG_BOTTOMLEFT
    "In basso al centro",  // IEMSG_BOTTOMCENTER
    "In basso a destra",  // IEMSG_BOTTOMRIGHT
    "Chiudi",  // IEMSG_CLOSE2
    "Applica",  // IEMSG_APPLY
    "Unità di misura",  // IEMSG_MEASUREUNITS
    "Unità",  // IEMSG_UNITS
    "Frequenza",  // IEMSG_RATE
    "Tutti i formati grafici",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "File",  // IEMSG_FILE
    "Mem",  // IEMSG_MEM
    "Aggiorna automaticamente l'anteprima con le modifiche selezionate",  // IEMSG_LOCKPREVIEWHINT
    "Stampa tutto",  // IEMSG_PRINTALL
    "Stampa selezionate",  // IEMSG_PRINTSELECTED
    "File grafici comuni",  // IEMSG_COMMONGRAPHICFILES
    "Tutti i file",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsItalian) == IEMsgWordCount);

const char* const IEWordsGerman[] = {
    "Vorschau",  // IEMSG_PREVIEW
    "Original",  // IEMSG_SOURCE
    "Ergebnis",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Abbrechen",  // IEMSG_CANCEL
    "Vorschau sperren",  // IEMSG_LOCKPREVIEW
    "Ergebnis ins Original kopieren",  // IEMSG_COPYRESULTTOSOURCE
    "Kontrast",  // IEMSG_CONTRAST
    "Helligkeit",  // IEMSG_BRIGHTNESS
    "Farbton",  // IEMSG_HUE
    "Sättigung",  // IEMSG_SATURATION
    "Wert",  // IEMSG_VALUE
    "Grundfarbe",  // IEMSG_BASECOLOR
    "Neue Farbe",  // IEMSG_NEWCOLOR
    "Luminanz",  // IEMSG_LUMINOSITY
    "Rot",  // IEMSG_RED
    "Grün",  // IEMSG_GREEN
    "Blau",  // IEMSG_BLUE
    "Filterwerte",  // IEMSG_FILTERVALUES
    "Vorgaben",  // IEMSG_PRESETS
    "Divisor",  // IEMSG_DIVISOR
    "Laden",  // IEMSG_LOAD
    "Speichern",  // IEMSG_SAVE
    "Tonwertausgleich",  // IEMSG_EQUALIZATION
    "Schwellenwert",  // IEMSG_THRESHOLD
    "Ausgleichen",  // IEMSG_EQUALIZE
    "Histogramm",  // IEMSG_HISTOGRAM
    "Grau",  // IEMSG_GRAY
    "Licht",  // IEMSG_LIGHT
    "Links",  // IEMSG_LEFT
    "Oben",  // IEMSG_TOP
    "Breite",  // IEMSG_WIDTH
    "Höhe",  // IEMSG_HEIGHT
    "Farbe",  // IEMSG_COLOR
    "Anteil des Originalbilds",  // IEMSG_SOURCEIMAGEQUANTITY
    "Linse",  // IEMSG_LENS
    "Brechung",  // IEMSG_REFRACTION
    "Parametervorschau",  // IEMSG_PARAMETERSPREVIEW
    "Qualität",  // IEMSG_QUALITY
    "DCT-Methode",  // IEMSG_DCTMETHOD
    "Glättungsfaktor",  // IEMSG_SMOOTHINGFACTOR
    "Graustufen",  // IEMSG_GRAYSCALE
    "Optimales Huffman",  // IEMSG_OPTIMALHUFFMAN
    "Originalgröße",  // IEMSG_ORIGINALSIZE
    "Komprimierte Größe",  // IEMSG_COMPRESSEDSIZE
    "Erweitert",  // IEMSG_ADVANCED
    "Progressiv",  // IEMSG_PROGRESSIVE
    "Komprimierung",  // IEMSG_COMPRESSION
    "Bildindex",  // IEMSG_IMAGEINDEX
    "Photometrisch",  // IEMSG_PHOTOMETRIC
    "Angaben zum gescannten Dokument",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Name",  // IEMSG_NAME
    "Beschreibung",  // IEMSG_DESCRIPTION
    "Seitenname",  // IEMSG_PAGENAME
    "Seitennummer",  // IEMSG_PAGENUMBER
    "von",  // IEMSG_OF
    "Horiz. Position (Zoll)",  // IEMSG_HORIZPOSITIONINCH
    "Vert. Position (Zoll)",  // IEMSG_VERTPOSITIONINCH
    "Farben",  // IEMSG_COLORS
    "Transparent",  // IEMSG_TRANSPARENT
    "Transparente Farbe",  // IEMSG_TRANSPARENTCOLOR
    "Interlaced",  // IEMSG_INTERLACED
    "Hintergrund",  // IEMSG_BACKGROUND
    "Horiz. Position",  // IEMSG_HORIZPOSITION
    "Vert. Position",  // IEMSG_VERTPOSITION
    "Verzögerung",  // IEMSG_DELAYTIME
    "Filter",  // IEMSG_FILTER
    "Welle",  // IEMSG_WAVE
    "Amplitude",  // IEMSG_AMPLITUDE
    "Wellenlänge",  // IEMSG_WAVELENGTH
    "Phase",  // IEMSG_PHASE
    "Spiegelnd",  // IEMSG_REFLECTIVE
    "Benutzerfilter",  // IEMSG_USERFILTER
    "Morphologische Filter",  // IEMSG_MORPHFILTER
    "Fenstergröße",  // IEMSG_WINDOWSIZE
    "Maximum",  // IEMSG_MAXIMUM
    "Minimum",  // IEMSG_MINIMUM
    "Öffnen",  // IEMSG_OPEN
    "Schließen",  // IEMSG_CLOSE
    "Drehen",  // IEMSG_ROTATE
    "Spiegeln",  // IEMSG_FLIP
    "Horizontal",  // IEMSG_FLIPHOR
    "Vertikal",  // IEMSG_FLIPVER
    "Bild im Frequenzbereich",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Den zu bereinigenden Bereich auswählen",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Löschen",  // IEMSG_CLEAR
    "Zurücksetzen",  // IEMSG_RESET
    "Animieren",  // IEMSG_ANIMATE
    "Filter laden",  // IEMSG_LOADFILTER
    "Filter speichern",  // IEMSG_SAVEFILTER
    "Bump-Map",  // IEMSG_BUMPMAP
    "Drucken",  // IEMSG_PRINT
    "Ränder",  // IEMSG_MARGINS
    "Zoll",  // IEMSG_INCHES
    "Rechts",  // IEMSG_RIGHT
    "Unten",  // IEMSG_BOTTOM
    "Position",  // IEMSG_POSITION
    "Größe",  // IEMSG_SIZE
    "Normal",  // IEMSG_NORMAL
    "An Seite anpassen",  // IEMSG_FITTOPAGE
    "Auf Seite strecken",  // IEMSG_STRETCHTOPAGE
    "Angegebene Größe",  // IEMSG_SPECIFIEDSIZE
    "Gammakorrektur",  // IEMSG_GAMMACORRECTION
    "Wert",  // IEMSG_VALUE2
    "Druckeinrichtung",  // IEMSG_PRINTSETUP
    "Linker Rand",  // IEMSG_LEFTMARGIN
    "Oberer Rand",  // IEMSG_TOPMARGIN
    "Rechter Rand",  // IEMSG_RIGHTMARGIN
    "Unterer Rand",  // IEMSG_BOTTOMMARGIN
    "Position/Größe",  // IEMSG_LOCATIONSIZE
    "Oben links",  // IEMSG_TOPLEFT
    "Oben Mitte",  // IEMSG_TOPCENTER
    "Oben rechts",  // IEMSG_TOPRIGHT
    "Mitte links",  // IEMSG_CENTERLEFT
    "Mitte",  // IEMSG_CENTER
    "Mitte rechts",  // IEMSG_CENTERRIGHT
    "Unten links",  // IEMSG_BOTTOMLEFT
    "Unten Mitte",  // IEMSG_BOTTOMCENTER
    "Unten rechts",  // IEMSG_BOTTOMRIGHT
    "Schließen",  // IEMSG_CLOSE2
    "Übernehmen",  // IEMSG_APPLY
    "Maßeinheiten",  // IEMSG_MEASUREUNITS
    "Einheiten",  // IEMSG_UNITS
    "Rate",  // IEMSG_RATE
    "Alle Grafiken",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Datei",  // IEMSG_FILE
    "Speicher",  // IEMSG_MEM
    "Aktualisiert die Vorschau automatisch mit den gewählten Änderungen",  // IEMSG_LOCKPREVIEWHINT
    "Alle drucken",  // IEMSG_PRINTALL
    "Auswahl drucken",  // IEMSG_PRINTSELECTED
    "Gängige Grafikdateien",  // IEMSG_COMMONGRAPHICFILES
    "Alle Dateien",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsGerman) == IEMsgWordCount);

const char* const IEWordsSpanish[] = {
    "Vista Previa",  // IEMSG_PREVIEW
    "Original",  // IEMSG_SOURCE
    "Resultado",  // IEMSG_RESULT
    "Aceptar",  // IEMSG_OK
    "Cancelar",  // IEMSG_CANCEL
    "Bloquear vista previa",  // IEMSG_LOCKPREVIEW
    "Copiar el resultado al original",  // IEMSG_COPYRESULTTOSOURCE
    "Contraste",  // IEMSG_CONTRAST
    "Brillo",  // IEMSG_BRIGHTNESS
    "Tono",  // IEMSG_HUE
    "Saturación",  // IEMSG_SATURATION
    "Valor",  // IEMSG_VALUE
    "Color base",  // IEMSG_BASECOLOR
    "Color nuevo",  // IEMSG_NEWCOLOR
    "Luminosidad",  // IEMSG_LUMINOSITY
    "Rojo",  // IEMSG_RED
    "Verde",  // IEMSG_GREEN
    "Azul",  // IEMSG_BLUE
    "Valores del filtro",  // IEMSG_FILTERVALUES
    "Preajustes",  // IEMSG_PRESETS
    "Divisor",  // IEMSG_DIVISOR
    "Cargar",  // IEMSG_LOAD
    "Guardar",  // IEMSG_SAVE
    "Ecualización",  // IEMSG_EQUALIZATION
    "Umbral",  // IEMSG_THRESHOLD
    "Ecualizar",  // IEMSG_EQUALIZE
    "Histograma",  // IEMSG_HISTOGRAM
    "Gris",  // IEMSG_GRAY
    "Luz",  // IEMSG_LIGHT
    "Izquierda",  // IEMSG_LEFT
    "Arriba",  // IEMSG_TOP
    "Ancho",  // IEMSG_WIDTH
    "Alto",  // IEMSG_HEIGHT
    "Color",  // IEMSG_COLOR
    "Cantidad de imagen original",  // IEMSG_SOURCEIMAGEQUANTITY
    "Lente",  // IEMSG_LENS
    "Refracción",  // IEMSG_REFRACTION
    "Vista previa de parámetros",  // IEMSG_PARAMETERSPREVIEW
    "Calidad",  // IEMSG_QUALITY
    "Método DCT",  // IEMSG_DCTMETHOD
    "Factor de suavizado",  // IEMSG_SMOOTHINGFACTOR
    "Escala de grises",  // IEMSG_GRAYSCALE
    "Huffman óptimo",  // IEMSG_OPTIMALHUFFMAN
    "Tamaño original",  // IEMSG_ORIGINALSIZE
    "Tamaño comprimido",  // IEMSG_COMPRESSEDSIZE
    "Avanzado",  // IEMSG_ADVANCED
    "Progresivo",  // IEMSG_PROGRESSIVE
    "Compresión",  // IEMSG_COMPRESSION
    "Índice de imagen",  // IEMSG_IMAGEINDEX
    "Fotométrica",  // IEMSG_PHOTOMETRIC
    "Información del documento escaneado",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Nombre",  // IEMSG_NAME
    "Descripción",  // IEMSG_DESCRIPTION
    "Nombre de página",  // IEMSG_PAGENAME
    "Número de página",  // IEMSG_PAGENUMBER
    "de",  // IEMSG_OF
    "Posición horiz. (pulgadas)",  // IEMSG_HORIZPOSITIONINCH
    "Posición vert. (pulgadas)",  // IEMSG_VERTPOSITIONINCH
    "Colores",  // IEMSG_COLORS
    "Transparente",  // IEMSG_TRANSPARENT
    "Color transparente",  // IEMSG_TRANSPARENTCOLOR
    "Entrelazado",  // IEMSG_INTERLACED
    "Fondo",  // IEMSG_BACKGROUND
    "Posición horiz.",  // IEMSG_HORIZPOSITION
    "Posición vert.",  // IEMSG_VERTPOSITION
    "Tiempo de retardo",  // IEMSG_DELAYTIME
    "Filtro",  // IEMSG_FILTER
    "Onda",  // IEMSG_WAVE
    "Amplitud",  // IEMSG_AMPLITUDE
    "Longitud de onda",  // IEMSG_WAVELENGTH
    "Fase",  // IEMSG_PHASE
    "Reflectante",  // IEMSG_REFLECTIVE
    "Filtro de usuario",  // IEMSG_USERFILTER
    "Filtros morfológicos",  // IEMSG_MORPHFILTER
    "Tamaño de ventana",  // IEMSG_WINDOWSIZE
    "Máximo",  // IEMSG_MAXIMUM
    "Mínimo",  // IEMSG_MINIMUM
    "Apertura",  // IEMSG_OPEN
    "Cierre",  // IEMSG_CLOSE
    "Girar",  // IEMSG_ROTATE
    "Voltear",  // IEMSG_FLIP
    "Horizontal",  // IEMSG_FLIPHOR
    "Vertical",  // IEMSG_FLIPVER
    "Imagen en el dominio de la frecuencia",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Seleccione la región que desea limpiar",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Borrar",  // IEMSG_CLEAR
    "Restablecer",  // IEMSG_RESET
    "Animar",  // IEMSG_ANIMATE
    "Cargar filtro",  // IEMSG_LOADFILTER
    "Guardar filtro",  // IEMSG_SAVEFILTER
    "Mapa de relieve",  // IEMSG_BUMPMAP
    "Imprimir",  // IEMSG_PRINT
    "Márgenes",  // IEMSG_MARGINS
    "pulgadas",  // IEMSG_INCHES
    "Derecha",  // IEMSG_RIGHT
    "Abajo",  // IEMSG_BOTTOM
    "Posición",  // IEMSG_POSITION
    "Tamaño",  // IEMSG_SIZE
    "Normal",  // IEMSG_NORMAL
    "Ajustar a la página",  // IEMSG_FITTOPAGE
    "Estirar a la página",  // IEMSG_STRETCHTOPAGE
    "Tamaño especificado",  // IEMSG_SPECIFIEDSIZE
    "Corrección gamma",  // IEMSG_GAMMACORRECTION
    "Valor",  // IEMSG_VALUE2
    "Configurar impresión",  // IEMSG_PRINTSETUP
    "Margen izquierdo",  // IEMSG_LEFTMARGIN
    "Margen superior",  // IEMSG_TOPMARGIN
    "Margen derecho",  // IEMSG_RIGHTMARGIN
    "Margen inferior",  // IEMSG_BOTTOMMARGIN
    "Posición/tamaño",  // IEMSG_LOCATIONSIZE
    "Arriba a la izquierda",  // IEMSG_TOPLEFT
    "Arriba al centro",  // IEMSG_TOPCENTER
    "Arriba a la derecha",  // IEMSG_TOPRIGHT
    "Centro a la izquierda",  // IEMSG_CENTERLEFT
    "Centro",  // IEMSG_CENTER
    "Centro a la derecha",  // IEMSG_CENTERRIGHT
    "Abajo a la izquierda",  // IEMSG_BOTTOMLEFT
    "Abajo al centro",  // IEMSG_BOTTOMCENTER
    "Abajo a la derecha",  // IEMSG_BOTTOMRIGHT
    "Cerrar",  // IEMSG_CLOSE2
    "Aplicar",  // IEMSG_APPLY
    "Unidades de medida",  // IEMSG_MEASUREUNITS
    "Unidades",  // IEMSG_UNITS
    "Velocidad",  // IEMSG_RATE
    "Todos los gráficos",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Archivo",  // IEMSG_FILE
    "Mem",  // IEMSG_MEM
    "Actualiza automáticamente la vista previa con los cambios seleccionados",  // IEMSG_LOCKPREVIEWHINT
    "Imprimir todo",  // IEMSG_PRINTALL
    "Imprimir selección",  // IEMSG_PRINTSELECTED
    "Archivos gráficos comunes",  // IEMSG_COMMONGRAPHICFILES
    "Todos los archivos",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsSpanish) == IEMsgWordCount);

const char* const IEWordsFrench[] = {
    "Prévisualisation",  // IEMSG_PREVIEW
    "Original",  // IEMSG_SOURCE
    "Résultat",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Annuler",  // IEMSG_CANCEL
    "Verrouiller l'aperçu",  // IEMSG_LOCKPREVIEW
    "Copier le résultat dans l'original",  // IEMSG_COPYRESULTTOSOURCE
    "Contraste",  // IEMSG_CONTRAST
    "Luminosité",  // IEMSG_BRIGHTNESS
    "Teinte",  // IEMSG_HUE
    "Saturation",  // IEMSG_SATURATION
    "Valeur",  // IEMSG_VALUE
    "Couleur de base",  // IEMSG_BASECOLOR
    "Nouvelle couleur",  // IEMSG_NEWCOLOR
    "Luminance",  // IEMSG_LUMINOSITY
    "Rouge",  // IEMSG_RED
    "Vert",  // IEMSG_GREEN
    "Bleu",  // IEMSG_BLUE
    "Valeurs du filtre",  // IEMSG_FILTERVALUES
    "Préréglages",  // IEMSG_PRESETS
    "Diviseur",  // IEMSG_DIVISOR
    "Charger",  // IEMSG_LOAD
    "Enregistrer",  // IEMSG_SAVE
    "Égalisation",  // IEMSG_EQUALIZATION
    "Seuil",  // IEMSG_THRESHOLD
    "Égaliser",  // IEMSG_EQUALIZE
    "Histogramme",  // IEMSG_HISTOGRAM
    "Gris",  // IEMSG_GRAY
    "Lumière",  // IEMSG_LIGHT
    "Gauche",  // IEMSG_LEFT
    "Haut",  // IEMSG_TOP
    "Largeur",  // IEMSG_WIDTH
    "Hauteur",  // IEMSG_HEIGHT
    "Couleur",  // IEMSG_COLOR
    "Quantité d'image originale",  // IEMSG_SOURCEIMAGEQUANTITY
    "Lentille",  // IEMSG_LENS
    "Réfraction",  // IEMSG_REFRACTION
    "Aperçu des paramètres",  // IEMSG_PARAMETERSPREVIEW
    "Qualité",  // IEMSG_QUALITY
    "Méthode DCT",  // IEMSG_DCTMETHOD
    "Facteur de lissage",  // IEMSG_SMOOTHINGFACTOR
    "Niveaux de gris",  // IEMSG_GRAYSCALE
    "Huffman optimal",  // IEMSG_OPTIMALHUFFMAN
    "Taille originale",  // IEMSG_ORIGINALSIZE
    "Taille compressée",  // IEMSG_COMPRESSEDSIZE
    "Avancé",  // IEMSG_ADVANCED
    "Progressif",  // IEMSG_PROGRESSIVE
    "Compression",  // IEMSG_COMPRESSION
    "Index de l'image",  // IEMSG_IMAGEINDEX
    "Photométrie",  // IEMSG_PHOTOMETRIC
    "Infos sur le document numérisé",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Nom",  // IEMSG_NAME
    "Description",  // IEMSG_DESCRIPTION
    "Nom de la page",  // IEMSG_PAGENAME
    "Numéro de page",  // IEMSG_PAGENUMBER
    "sur",  // IEMSG_OF
    "Position horiz. (pouces)",  // IEMSG_HORIZPOSITIONINCH
    "Position vert. (pouces)",  // IEMSG_VERTPOSITIONINCH
    "Couleurs",  // IEMSG_COLORS
    "Transparent",  // IEMSG_TRANSPARENT
    "Couleur transparente",  // IEMSG_TRANSPARENTCOLOR
    "Entrelacé",  // IEMSG_INTERLACED
    "Arrière-plan",  // IEMSG_BACKGROUND
    "Position horiz.",  // IEMSG_HORIZPOSITION
    "Position vert.",  // IEMSG_VERTPOSITION
    "Délai",  // IEMSG_DELAYTIME
    "Filtre",  // IEMSG_FILTER
    "Onde",  // IEMSG_WAVE
    "Amplitude",  // IEMSG_AMPLITUDE
    "Longueur d'onde",  // IEMSG_WAVELENGTH
    "Phase",  // IEMSG_PHASE
    "Réfléchissant",  // IEMSG_REFLECTIVE
    "Filtre utilisateur",  // IEMSG_USERFILTER
    "Filtres morphologiques",  // IEMSG_MORPHFILTER
    "Taille de la fenêtre",  // IEMSG_WINDOWSIZE
    "Maximum",  // IEMSG_MAXIMUM
    "Minimum",  // IEMSG_MINIMUM
    "Ouverture",  // IEMSG_OPEN
    "Fermeture",  // IEMSG_CLOSE
    "Rotation",  // IEMSG_ROTATE
    "Retourner",  // IEMSG_FLIP
    "Horizontal",  // IEMSG_FLIPHOR
    "Vertical",  // IEMSG_FLIPVER
    "Image dans le domaine fréquentiel",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Sélectionnez la zone à nettoyer",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Effacer",  // IEMSG_CLEAR
    "Réinitialiser",  // IEMSG_RESET
    "Animer",  // IEMSG_ANIMATE
    "Charger le filtre",  // IEMSG_LOADFILTER
    "Enregistrer le filtre",  // IEMSG_SAVEFILTER
    "Placage de relief",  // IEMSG_BUMPMAP
    "Imprimer",  // IEMSG_PRINT
    "Marges",  // IEMSG_MARGINS
    "pouces",  // IEMSG_INCHES
    "Droite",  // IEMSG_RIGHT
    "Bas",  // IEMSG_BOTTOM
    "Position",  // IEMSG_POSITION
    "Taille",  // IEMSG_SIZE
    "Normal",  // IEMSG_NORMAL
    "Ajuster à la page",  // IEMSG_FITTOPAGE
    "Étirer sur la page",  // IEMSG_STRETCHTOPAGE
    "Taille spécifiée",  // IEMSG_SPECIFIEDSIZE
    "Correction gamma",  // IEMSG_GAMMACORRECTION
    "Valeur",  // IEMSG_VALUE2
    "Configuration de l'impression",  // IEMSG_PRINTSETUP
    "Marge gauche",  // IEMSG_LEFTMARGIN
    "Marge haute",  // IEMSG_TOPMARGIN
    "Marge droite",  // IEMSG_RIGHTMARGIN
    "Marge basse",  // IEMSG_BOTTOMMARGIN
    "Position/taille",  // IEMSG_LOCATIONSIZE
    "En haut à gauche",  // IEMSG_TOPLEFT
    "En haut au centre",  // IEMSG_TOPCENTER
    "En haut à droite",  // IEMSG_TOPRIGHT
    "Au centre à gauche",  // IEMSG_CENTERLEFT
    "Centre",  // IEMSG_CENTER
    "Au centre à droite",  // IEMSG_CENTERRIGHT
    "En bas à gauche",  // IEMSG_BOTTOMLEFT
    "En bas au centre",  // IEMSG_BOTTOMCENTER
    "En bas à droite",  // IEMSG_BOTTOMRIGHT
    "Fermer",  // IEMSG_CLOSE2
    "Appliquer",  // IEMSG_APPLY
    "Unités de mesure",  // IEMSG_MEASUREUNITS
    "Unités",  // IEMSG_UNITS
    "Fréquence",  // IEMSG_RATE
    "Tous les graphiques",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Fichier",  // IEMSG_FILE
    "Mém",  // IEMSG_MEM
    "Met à jour automatiquement l'aperçu avec les modifications sélectionnées",  // IEMSG_LOCKPREVIEWHINT
    "Tout imprimer",  // IEMSG_PRINTALL
    "Imprimer la sélection",  // IEMSG_PRINTSELECTED
    "Fichiers graphiques courants",  // IEMSG_COMMONGRAPHICFILES
    "Tous les fichiers",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsFrench) == IEMsgWordCount);

const char* const IEWordsPortuguese[] = {
    "Visualizar",  // IEMSG_PREVIEW
    "Original",  // IEMSG_SOURCE
    "Resultado",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Cancelar",  // IEMSG_CANCEL
    "Travar visualização",  // IEMSG_LOCKPREVIEW
    "Copiar resultado para o original",  // IEMSG_COPYRESULTTOSOURCE
    "Contraste",  // IEMSG_CONTRAST
    "Brilho",  // IEMSG_BRIGHTNESS
    "Matiz",  // IEMSG_HUE
    "Saturação",  // IEMSG_SATURATION
    "Valor",  // IEMSG_VALUE
    "Cor base",  // IEMSG_BASECOLOR
    "Nova cor",  // IEMSG_NEWCOLOR
    "Luminosidade",  // IEMSG_LUMINOSITY
    "Vermelho",  // IEMSG_RED
    "Verde",  // IEMSG_GREEN
    "Azul",  // IEMSG_BLUE
    "Valores do filtro",  // IEMSG_FILTERVALUES
    "Predefinições",  // IEMSG_PRESETS
    "Divisor",  // IEMSG_DIVISOR
    "Carregar",  // IEMSG_LOAD
    "Salvar",  // IEMSG_SAVE
    "Equalização",  // IEMSG_EQUALIZATION
    "Limiar",  // IEMSG_THRESHOLD
    "Equalizar",  // IEMSG_EQUALIZE
    "Histograma",  // IEMSG_HISTOGRAM
    "Cinza",  // IEMSG_GRAY
    "Luz",  // IEMSG_LIGHT
    "Esquerda",  // IEMSG_LEFT
    "Superior",  // IEMSG_TOP
    "Largura",  // IEMSG_WIDTH
    "Altura",  // IEMSG_HEIGHT
    "Cor",  // IEMSG_COLOR
    "Quantidade da imagem original",  // IEMSG_SOURCEIMAGEQUANTITY
    "Lente",  // IEMSG_LENS
    "Refração",  // IEMSG_REFRACTION
    "Visualização dos parâmetros",  // IEMSG_PARAMETERSPREVIEW
    "Qualidade",  // IEMSG_QUALITY
    "Método DCT",  // IEMSG_DCTMETHOD
    "Fator de suavização",  // IEMSG_SMOOTHINGFACTOR
    "Escala de cinza",  // IEMSG_GRAYSCALE
    "Huffman otimizado",  // IEMSG_OPTIMALHUFFMAN
    "Tamanho original",  // IEMSG_ORIGINALSIZE
    "Tamanho comprimido",  // IEMSG_COMPRESSEDSIZE
    "Avançado",  // IEMSG_ADVANCED
    "Progressivo",  // IEMSG_PROGRESSIVE
    "Compressão",  // IEMSG_COMPRESSION
    "Índice da imagem",  // IEMSG_IMAGEINDEX
    "Fotométrica",  // IEMSG_PHOTOMETRIC
    "Informações do documento digitalizado",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Nome",  // IEMSG_NAME
    "Descrição",  // IEMSG_DESCRIPTION
    "Nome da página",  // IEMSG_PAGENAME
    "Número da página",  // IEMSG_PAGENUMBER
    "de",  // IEMSG_OF
    "Posição horiz. (polegadas)",  // IEMSG_HORIZPOSITIONINCH
    "Posição vert. (polegadas)",  // IEMSG_VERTPOSITIONINCH
    "Cores",  // IEMSG_COLORS
    "Transparente",  // IEMSG_TRANSPARENT
    "Cor transparente",  // IEMSG_TRANSPARENTCOLOR
    "Entrelaçado",  // IEMSG_INTERLACED
    "Fundo",  // IEMSG_BACKGROUND
    "Posição horiz.",  // IEMSG_HORIZPOSITION
    "Posição vert.",  // IEMSG_VERTPOSITION
    "Tempo de espera",  // IEMSG_DELAYTIME
    "Filtro",  // IEMSG_FILTER
    "Onda",  // IEMSG_WAVE
    "Amplitude",  // IEMSG_AMPLITUDE
    "Comprimento de onda",  // IEMSG_WAVELENGTH
    "Fase",  // IEMSG_PHASE
    "Reflexivo",  // IEMSG_REFLECTIVE
    "Filtro do usuário",  // IEMSG_USERFILTER
    "Filtros morfológicos",  // IEMSG_MORPHFILTER
    "Tamanho da janela",  // IEMSG_WINDOWSIZE
    "Máximo",  // IEMSG_MAXIMUM
    "Mínimo",  // IEMSG_MINIMUM
    "Abertura",  // IEMSG_OPEN
    "Fechamento",  // IEMSG_CLOSE
    "Girar",  // IEMSG_ROTATE
    "Inverter",  // IEMSG_FLIP
    "Horizontal",  // IEMSG_FLIPHOR
    "Vertical",  // IEMSG_FLIPVER
    "Imagem no domínio da frequência",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Selecione a região a limpar",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Limpar",  // IEMSG_CLEAR
    "Redefinir",  // IEMSG_RESET
    "Animar",  // IEMSG_ANIMATE
    "Carregar filtro",  // IEMSG_LOADFILTER
    "Salvar filtro",  // IEMSG_SAVEFILTER
    "Mapa de relevo",  // IEMSG_BUMPMAP
    "Imprimir",  // IEMSG_PRINT
    "Margens",  // IEMSG_MARGINS
    "polegadas",  // IEMSG_INCHES
    "Direita",  // IEMSG_RIGHT
    "Inferior",  // IEMSG_BOTTOM
    "Posição",  // IEMSG_POSITION
    "Tamanho",  // IEMSG_SIZE
    "Normal",  // IEMSG_NORMAL
    "Ajustar à página",  // IEMSG_FITTOPAGE
    "Esticar na página",  // IEMSG_STRETCHTOPAGE
    "Tamanho especificado",  // IEMSG_SPECIFIEDSIZE
    "Correção de gama",  // IEMSG_GAMMACORRECTION
    "Valor",  // IEMSG_VALUE2
    "Configurar impressão",  // IEMSG_PRINTSETUP
    "Margem esquerda",  // IEMSG_LEFTMARGIN
    "Margem superior",  // IEMSG_TOPMARGIN
    "Margem direita",  // IEMSG_RIGHTMARGIN
    "Margem inferior",  // IEMSG_BOTTOMMARGIN
    "Posição/tamanho",  // IEMSG_LOCATIONSIZE
    "Superior esquerdo",  // IEMSG_TOPLEFT
    "Superior central",  // IEMSG_TOPCENTER
    "Superior direito",  // IEMSG_TOPRIGHT
    "Central esquerdo",  // IEMSG_CENTERLEFT
    "Centro",  // IEMSG_CENTER
    "Central direito",  // IEMSG_CENTERRIGHT
    "Inferior esquerdo",  // IEMSG_BOTTOMLEFT
    "Inferior central",  // IEMSG_BOTTOMCENTER
    "Inferior direito",  // IEMSG_BOTTOMRIGHT
    "Fechar",  // IEMSG_CLOSE2
    "Aplicar",  // IEMSG_APPLY
    "Unidades de medida",  // IEMSG_MEASUREUNITS
    "Unidades",  // IEMSG_UNITS
    "Taxa",  // IEMSG_RATE
    "Todos os gráficos",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Arquivo",  // IEMSG_FILE
    "Mem",  // IEMSG_MEM
    "Atualiza automaticamente a visualização com as alterações selecionadas",  // IEMSG_LOCKPREVIEWHINT
    "Imprimir tudo",  // IEMSG_PRINTALL
    "Imprimir selecionadas",  // IEMSG_PRINTSELECTED
    "Arquivos gráficos comuns",  // IEMSG_COMMONGRAPHICFILES
    "Todos os arquivos",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsPortuguese) == IEMsgWordCount);

const char* const IEWordsDutch[] = {
    "Voorbeeld",  // IEMSG_PREVIEW
    "Origineel",  // IEMSG_SOURCE
    "Resultaat",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Annuleren",  // IEMSG_CANCEL
    "Voorbeeld vergrendelen",  // IEMSG_LOCKPREVIEW
    "Resultaat naar origineel kopiëren",  // IEMSG_COPYRESULTTOSOURCE
    "Contrast",  // IEMSG_CONTRAST
    "Helderheid",  // IEMSG_BRIGHTNESS
    "Tint",  // IEMSG_HUE
    "Verzadiging",  // IEMSG_SATURATION
    "Waarde",  // IEMSG_VALUE
    "Basiskleur",  // IEMSG_BASECOLOR
    "Nieuwe kleur",  // IEMSG_NEWCOLOR
    "Lichtsterkte",  // IEMSG_LUMINOSITY
    "Rood",  // IEMSG_RED
    "Groen",  // IEMSG_GREEN
    "Blauw",  // IEMSG_BLUE
    "Filterwaarden",  // IEMSG_FILTERVALUES
    "Voorinstellingen",  // IEMSG_PRESETS
    "Deler",  // IEMSG_DIVISOR
    "Laden",  // IEMSG_LOAD
    "Opslaan",  // IEMSG_SAVE
    "Egalisatie",  // IEMSG_EQUALIZATION
    "Drempel",  // IEMSG_THRESHOLD
    "Egaliseren",  // IEMSG_EQUALIZE
    "Histogram",  // IEMSG_HISTOGRAM
    "Grijs",  // IEMSG_GRAY
    "Licht",  // IEMSG_LIGHT
    "Links",  // IEMSG_LEFT
    "Boven",  // IEMSG_TOP
    "Breedte",  // IEMSG_WIDTH
    "Hoogte",  // IEMSG_HEIGHT
    "Kleur",  // IEMSG_COLOR
    "Aandeel originele afbeelding",  // IEMSG_SOURCEIMAGEQUANTITY
    "Lens",  // IEMSG_LENS
    "Breking",  // IEMSG_REFRACTION
    "Voorbeeld van parameters",  // IEMSG_PARAMETERSPREVIEW
    "Kwaliteit",  // IEMSG_QUALITY
    "DCT-methode",  // IEMSG_DCTMETHOD
    "Afvlakkingsfactor",  // IEMSG_SMOOTHINGFACTOR
    "Grijswaarden",  // IEMSG_GRAYSCALE
    "Optimale Huffman",  // IEMSG_OPTIMALHUFFMAN
    "Oorspronkelijke grootte",  // IEMSG_ORIGINALSIZE
    "Gecomprimeerde grootte",  // IEMSG_COMPRESSEDSIZE
    "Geavanceerd",  // IEMSG_ADVANCED
    "Progressief",  // IEMSG_PROGRESSIVE
    "Compressie",  // IEMSG_COMPRESSION
    "Afbeeldingsindex",  // IEMSG_IMAGEINDEX
    "Fotometrisch",  // IEMSG_PHOTOMETRIC
    "Gegevens van gescand document",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Naam",  // IEMSG_NAME
    "Beschrijving",  // IEMSG_DESCRIPTION
    "Paginanaam",  // IEMSG_PAGENAME
    "Paginanummer",  // IEMSG_PAGENUMBER
    "van",  // IEMSG_OF
    "Horiz. positie (inch)",  // IEMSG_HORIZPOSITIONINCH
    "Vert. positie (inch)",  // IEMSG_VERTPOSITIONINCH
    "Kleuren",  // IEMSG_COLORS
    "Transparant",  // IEMSG_TRANSPARENT
    "Transparante kleur",  // IEMSG_TRANSPARENTCOLOR
    "Interlaced",  // IEMSG_INTERLACED
    "Achtergrond",  // IEMSG_BACKGROUND
    "Horiz. positie",  // IEMSG_HORIZPOSITION
    "Vert. positie",  // IEMSG_VERTPOSITION
    "Vertragingstijd",  // IEMSG_DELAYTIME
    "Filter",  // IEMSG_FILTER
    "Golf",  // IEMSG_WAVE
    "Amplitude",  // IEMSG_AMPLITUDE
    "Golflengte",  // IEMSG_WAVELENGTH
    "Fase",  // IEMSG_PHASE
    "Reflecterend",  // IEMSG_REFLECTIVE
    "Gebruikersfilter",  // IEMSG_USERFILTER
    "Morfologische filters",  // IEMSG_MORPHFILTER
    "Venstergrootte",  // IEMSG_WINDOWSIZE
    "Maximum",  // IEMSG_MAXIMUM
    "Minimum",  // IEMSG_MINIMUM
    "Opening",  // IEMSG_OPEN
    "Sluiting",  // IEMSG_CLOSE
    "Roteren",  // IEMSG_ROTATE
    "Spiegelen",  // IEMSG_FLIP
    "Horizontaal",  // IEMSG_FLIPHOR
    "Verticaal",  // IEMSG_FLIPVER
    "Afbeelding in het frequentiedomein",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Selecteer het gebied dat moet worden opgeschoond",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Wissen",  // IEMSG_CLEAR
    "Herstellen",  // IEMSG_RESET
    "Animeren",  // IEMSG_ANIMATE
    "Filter laden",  // IEMSG_LOADFILTER
    "Filter opslaan",  // IEMSG_SAVEFILTER
    "Reliëfkaart",  // IEMSG_BUMPMAP
    "Afdrukken",  // IEMSG_PRINT
    "Marges",  // IEMSG_MARGINS
    "inch",  // IEMSG_INCHES
    "Rechts",  // IEMSG_RIGHT
    "Onder",  // IEMSG_BOTTOM
    "Positie",  // IEMSG_POSITION
    "Grootte",  // IEMSG_SIZE
    "Normaal",  // IEMSG_NORMAL
    "Aan pagina aanpassen",  // IEMSG_FITTOPAGE
    "Uitrekken tot pagina",  // IEMSG_STRETCHTOPAGE
    "Opgegeven grootte",  // IEMSG_SPECIFIEDSIZE
    "Gammacorrectie",  // IEMSG_GAMMACORRECTION
    "Waarde",  // IEMSG_VALUE2
    "Afdrukinstelling",  // IEMSG_PRINTSETUP
    "Linkermarge",  // IEMSG_LEFTMARGIN
    "Bovenmarge",  // IEMSG_TOPMARGIN
    "Rechtermarge",  // IEMSG_RIGHTMARGIN
    "Ondermarge",  // IEMSG_BOTTOMMARGIN
    "Positie/grootte",  // IEMSG_LOCATIONSIZE
    "Linksboven",  // IEMSG_TOPLEFT
    "Midden boven",  // IEMSG_TOPCENTER
    "Rechtsboven",  // IEMSG_TOPRIGHT
    "Midden links",  // IEMSG_CENTERLEFT
    "Midden",  // IEMSG_CENTER
    "Midden rechts",  // IEMSG_CENTERRIGHT
    "Linksonder",  // IEMSG_BOTTOMLEFT
    "Midden onder",  // IEMSG_BOTTOMCENTER
    "Rechtsonder",  // IEMSG_BOTTOMRIGHT
    "Sluiten",  // IEMSG_CLOSE2
    "Toepassen",  // IEMSG_APPLY
    "Maateenheden",  // IEMSG_MEASUREUNITS
    "Eenheden",  // IEMSG_UNITS
    "Snelheid",  // IEMSG_RATE
    "Alle afbeeldingen",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Bestand",  // IEMSG_FILE
    "Geheugen",  // IEMSG_MEM
    "Werkt het voorbeeld automatisch bij met de gekozen wijzigingen",  // IEMSG_LOCKPREVIEWHINT
    "Alles afdrukken",  // IEMSG_PRINTALL
    "Selectie afdrukken",  // IEMSG_PRINTSELECTED
    "Gangbare afbeeldingsbestanden",  // IEMSG_COMMONGRAPHICFILES
    "Alle bestanden",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsDutch) == IEMsgWordCount);

const char* const IEWordsSwedish[] = {
    "Granska",  // IEMSG_PREVIEW
    "Original",  // IEMSG_SOURCE
    "Resultat",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Avbryt",  // IEMSG_CANCEL
    "Lås förhandsgranskning",  // IEMSG_LOCKPREVIEW
    "Kopiera resultatet till originalet",  // IEMSG_COPYRESULTTOSOURCE
    "Kontrast",  // IEMSG_CONTRAST
    "Ljusstyrka",  // IEMSG_BRIGHTNESS
    "Nyans",  // IEMSG_HUE
    "Mättnad",  // IEMSG_SATURATION
    "Värde",  // IEMSG_VALUE
    "Grundfärg",  // IEMSG_BASECOLOR
    "Ny färg",  // IEMSG_NEWCOLOR
    "Luminans",  // IEMSG_LUMINOSITY
    "Röd",  // IEMSG_RED
    "Grön",  // IEMSG_GREEN
    "Blå",  // IEMSG_BLUE
    "Filtervärden",  // IEMSG_FILTERVALUES
    "Förinställningar",  // IEMSG_PRESETS
    "Divisor",  // IEMSG_DIVISOR
    "Läs in",  // IEMSG_LOAD
    "Spara",  // IEMSG_SAVE
    "Utjämning",  // IEMSG_EQUALIZATION
    "Tröskelvärde",  // IEMSG_THRESHOLD
    "Utjämna",  // IEMSG_EQUALIZE
    "Histogram",  // IEMSG_HISTOGRAM
    "Grå",  // IEMSG_GRAY
    "Ljus",  // IEMSG_LIGHT
    "Vänster",  // IEMSG_LEFT
    "Överkant",  // IEMSG_TOP
    "Bredd",  // IEMSG_WIDTH
    "Höjd",  // IEMSG_HEIGHT
    "Färg",  // IEMSG_COLOR
    "Andel av originalbilden",  // IEMSG_SOURCEIMAGEQUANTITY
    "Lins",  // IEMSG_LENS
    "Brytning",  // IEMSG_REFRACTION
    "Förhandsgranska parametrar",  // IEMSG_PARAMETERSPREVIEW
    "Kvalitet",  // IEMSG_QUALITY
    "DCT-metod",  // IEMSG_DCTMETHOD
    "Utjämningsfaktor",  // IEMSG_SMOOTHINGFACTOR
    "Gråskala",  // IEMSG_GRAYSCALE
    "Optimal Huffman",  // IEMSG_OPTIMALHUFFMAN
    "Originalstorlek",  // IEMSG_ORIGINALSIZE
    "Komprimerad storlek",  // IEMSG_COMPRESSEDSIZE
    "Avancerat",  // IEMSG_ADVANCED
    "Progressiv",  // IEMSG_PROGRESSIVE
    "Komprimering",  // IEMSG_COMPRESSION
    "Bildindex",  // IEMSG_IMAGEINDEX
    "Fotometrisk",  // IEMSG_PHOTOMETRIC
    "Information om skannat dokument",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Namn",  // IEMSG_NAME
    "Beskrivning",  // IEMSG_DESCRIPTION
    "Sidnamn",  // IEMSG_PAGENAME
    "Sidnummer",  // IEMSG_PAGENUMBER
    "av",  // IEMSG_OF
    "Vågr. position (tum)",  // IEMSG_HORIZPOSITIONINCH
    "Lodr. position (tum)",  // IEMSG_VERTPOSITIONINCH
    "Färger",  // IEMSG_COLORS
    "Genomskinlig",  // IEMSG_TRANSPARENT
    "Genomskinlig färg",  // IEMSG_TRANSPARENTCOLOR
    "Sammanflätad",  // IEMSG_INTERLACED
    "Bakgrund",  // IEMSG_BACKGROUND
    "Vågr. position",  // IEMSG_HORIZPOSITION
    "Lodr. position",  // IEMSG_VERTPOSITION
    "Fördröjning",  // IEMSG_DELAYTIME
    "Filter",  // IEMSG_FILTER
    "Våg",  // IEMSG_WAVE
    "Amplitud",  // IEMSG_AMPLITUDE
    "Våglängd",  // IEMSG_WAVELENGTH
    "Fas",  // IEMSG_PHASE
    "Reflekterande",  // IEMSG_REFLECTIVE
    "Användarfilter",  // IEMSG_USERFILTER
    "Morfologiska filter",  // IEMSG_MORPHFILTER
    "Fönsterstorlek",  // IEMSG_WINDOWSIZE
    "Maximum",  // IEMSG_MAXIMUM
    "Minimum",  // IEMSG_MINIMUM
    "Öppning",  // IEMSG_OPEN
    "Slutning",  // IEMSG_CLOSE
    "Rotera",  // IEMSG_ROTATE
    "Vänd",  // IEMSG_FLIP
    "Vågrätt",  // IEMSG_FLIPHOR
    "Lodrätt",  // IEMSG_FLIPVER
    "Bild i frekvensplanet",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Markera området som ska rensas",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Rensa",  // IEMSG_CLEAR
    "Återställ",  // IEMSG_RESET
    "Animera",  // IEMSG_ANIMATE
    "Läs in filter",  // IEMSG_LOADFILTER
    "Spara filter",  // IEMSG_SAVEFILTER
    "Reliefkarta",  // IEMSG_BUMPMAP
    "Skriv ut",  // IEMSG_PRINT
    "Marginaler",  // IEMSG_MARGINS
    "tum",  // IEMSG_INCHES
    "Höger",  // IEMSG_RIGHT
    "Nederkant",  // IEMSG_BOTTOM
    "Position",  // IEMSG_POSITION
    "Storlek",  // IEMSG_SIZE
    "Normal",  // IEMSG_NORMAL
    "Anpassa till sidan",  // IEMSG_FITTOPAGE
    "Sträck ut till sidan",  // IEMSG_STRETCHTOPAGE
    "Angiven storlek",  // IEMSG_SPECIFIEDSIZE
    "Gammakorrigering",  // IEMSG_GAMMACORRECTION
    "Värde",  // IEMSG_VALUE2
    "Utskriftsformat",  // IEMSG_PRINTSETUP
    "Vänstermarginal",  // IEMSG_LEFTMARGIN
    "Övre marginal",  // IEMSG_TOPMARGIN
    "Högermarginal",  // IEMSG_RIGHTMARGIN
    "Nedre marginal",  // IEMSG_BOTTOMMARGIN
    "Placering/storlek",  // IEMSG_LOCATIONSIZE
    "Överst till vänster",  // IEMSG_TOPLEFT
    "Överst i mitten",  // IEMSG_TOPCENTER
    "Överst till höger",  // IEMSG_TOPRIGHT
    "Mitten till vänster",  // IEMSG_CENTERLEFT
    "Mitten",  // IEMSG_CENTER
    "Mitten till höger",  // IEMSG_CENTERRIGHT
    "Nederst till vänster",  // IEMSG_BOTTOMLEFT
    "Nederst i mitten",  // IEMSG_BOTTOMCENTER
    "Nederst till höger",  // IEMSG_BOTTOMRIGHT
    "Stäng",  // IEMSG_CLOSE2
    "Verkställ",  // IEMSG_APPLY
    "Måttenheter",  // IEMSG_MEASUREUNITS
    "Enheter",  // IEMSG_UNITS
    "Hastighet",  // IEMSG_RATE
    "All grafik",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Fil",  // IEMSG_FILE
    "Minne",  // IEMSG_MEM
    "Uppdaterar förhandsgranskningen automatiskt med de ändringar du har valt",  // IEMSG_LOCKPREVIEWHINT
    "Skriv ut alla",  // IEMSG_PRINTALL
    "Skriv ut markerade",  // IEMSG_PRINTSELECTED
    "Vanliga grafikfiler",  // IEMSG_COMMONGRAPHICFILES
    "Alla filer",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsSwedish) == IEMsgWordCount);

const char* const IEWordsFinnish[] = {
    "Esikatselu",  // IEMSG_PREVIEW
    "Alkuperäinen",  // IEMSG_SOURCE
    "Tulos",  // IEMSG_RESULT
    "OK",  // IEMSG_OK
    "Peruuta",  // IEMSG_CANCEL
    "Lukitse esikatselu",  // IEMSG_LOCKPREVIEW
    "Kopioi tulos alkuperäiseen",  // IEMSG_COPYRESULTTOSOURCE
    "Kontrasti",  // IEMSG_CONTRAST
    "Kirkkaus",  // IEMSG_BRIGHTNESS
    "Sävy",  // IEMSG_HUE
    "Kylläisyys",  // IEMSG_SATURATION
    "Arvo",  // IEMSG_VALUE
    "Perusväri",  // IEMSG_BASECOLOR
    "Uusi väri",  // IEMSG_NEWCOLOR
    "Valoisuus",  // IEMSG_LUMINOSITY
    "Punainen",  // IEMSG_RED
    "Vihreä",  // IEMSG_GREEN
    "Sininen",  // IEMSG_BLUE
    "Suodattimen arvot",  // IEMSG_FILTERVALUES
    "Esiasetukset",  // IEMSG_PRESETS
    "Jakaja",  // IEMSG_DIVISOR
    "Lataa",  // IEMSG_LOAD
    "Tallenna",  // IEMSG_SAVE
    "Tasoitus",  // IEMSG_EQUALIZATION
    "Kynnys",  // IEMSG_THRESHOLD
    "Tasoita",  // IEMSG_EQUALIZE
    "Histogrammi",  // IEMSG_HISTOGRAM
    "Harmaa",  // IEMSG_GRAY
    "Valo",  // IEMSG_LIGHT
    "Vasen",  // IEMSG_LEFT
    "Ylä",  // IEMSG_TOP
    "Leveys",  // IEMSG_WIDTH
    "Korkeus",  // IEMSG_HEIGHT
    "Väri",  // IEMSG_COLOR
    "Alkuperäisen kuvan osuus",  // IEMSG_SOURCEIMAGEQUANTITY
    "Linssi",  // IEMSG_LENS
    "Taittuminen",  // IEMSG_REFRACTION
    "Parametrien esikatselu",  // IEMSG_PARAMETERSPREVIEW
    "Laatu",  // IEMSG_QUALITY
    "DCT-menetelmä",  // IEMSG_DCTMETHOD
    "Pehmennyskerroin",  // IEMSG_SMOOTHINGFACTOR
    "Harmaasävy",  // IEMSG_GRAYSCALE
    "Optimaalinen Huffman",  // IEMSG_OPTIMALHUFFMAN
    "Alkuperäinen koko",  // IEMSG_ORIGINALSIZE
    "Pakattu koko",  // IEMSG_COMPRESSEDSIZE
    "Lisäasetukset",  // IEMSG_ADVANCED
    "Progressiivinen",  // IEMSG_PROGRESSIVE
    "Pakkaus",  // IEMSG_COMPRESSION
    "Kuvan indeksi",  // IEMSG_IMAGEINDEX
    "Fotometrinen",  // IEMSG_PHOTOMETRIC
    "Skannatun asiakirjan tiedot",  // IEMSG_SCANNDEDDOCUMENTINFO
    "Nimi",  // IEMSG_NAME
    "Kuvaus",  // IEMSG_DESCRIPTION
    "Sivun nimi",  // IEMSG_PAGENAME
    "Sivunumero",  // IEMSG_PAGENUMBER
    "/",  // IEMSG_OF
    "Vaakasijainti (tuumaa)",  // IEMSG_HORIZPOSITIONINCH
    "Pystysijainti (tuumaa)",  // IEMSG_VERTPOSITIONINCH
    "Värit",  // IEMSG_COLORS
    "Läpinäkyvä",  // IEMSG_TRANSPARENT
    "Läpinäkyvä väri",  // IEMSG_TRANSPARENTCOLOR
    "Lomitettu",  // IEMSG_INTERLACED
    "Tausta",  // IEMSG_BACKGROUND
    "Vaakasijainti",  // IEMSG_HORIZPOSITION
    "Pystysijainti",  // IEMSG_VERTPOSITION
    "Viive",  // IEMSG_DELAYTIME
    "Suodatin",  // IEMSG_FILTER
    "Aalto",  // IEMSG_WAVE
    "Amplitudi",  // IEMSG_AMPLITUDE
    "Aallonpituus",  // IEMSG_WAVELENGTH
    "Vaihe",  // IEMSG_PHASE
    "Heijastava",  // IEMSG_REFLECTIVE
    "Käyttäjän suodatin",  // IEMSG_USERFILTER
    "Morfologiset suodattimet",  // IEMSG_MORPHFILTER
    "Ikkunan koko",  // IEMSG_WINDOWSIZE
    "Maksimi",  // IEMSG_MAXIMUM
    "Minimi",  // IEMSG_MINIMUM
    "Avaus",  // IEMSG_OPEN
    "Sulkeuma",  // IEMSG_CLOSE
    "Kierrä",  // IEMSG_ROTATE
    "Käännä",  // IEMSG_FLIP
    "Vaaka",  // IEMSG_FLIPHOR
    "Pysty",  // IEMSG_FLIPVER
    "Kuva taajuustasossa",  // IEMSG_FREQUENCYDOMAINIMAGE
    "Valitse puhdistettava alue",  // IEMSG_SELECTTHEREGIONTOCLEAR
    "Tyhjennä",  // IEMSG_CLEAR
    "Palauta",  // IEMSG_RESET
    "Animoi",  // IEMSG_ANIMATE
    "Lataa suodatin",  // IEMSG_LOADFILTER
    "Tallenna suodatin",  // IEMSG_SAVEFILTER
    "Kohokartta",  // IEMSG_BUMPMAP
    "Tulosta",  // IEMSG_PRINT
    "Reunukset",  // IEMSG_MARGINS
    "tuumaa",  // IEMSG_INCHES
    "Oikea",  // IEMSG_RIGHT
    "Ala",  // IEMSG_BOTTOM
    "Sijainti",  // IEMSG_POSITION
    "Koko",  // IEMSG_SIZE
    "Normaali",  // IEMSG_NORMAL
    "Sovita sivulle",  // IEMSG_FITTOPAGE
    "Venytä sivulle",  // IEMSG_STRETCHTOPAGE
    "Määritetty koko",  // IEMSG_SPECIFIEDSIZE
    "Gammakorjaus",  // IEMSG_GAMMACORRECTION
    "Arvo",  // IEMSG_VALUE2
    "Tulostusasetukset",  // IEMSG_PRINTSETUP
    "Vasen reunus",  // IEMSG_LEFTMARGIN
    "Yläreunus",  // IEMSG_TOPMARGIN
    "Oikea reunus",  // IEMSG_RIGHTMARGIN
    "Alareunus",  // IEMSG_BOTTOMMARGIN
    "Sijainti/koko",  // IEMSG_LOCATIONSIZE
    "Ylhäällä vasemmalla",  // IEMSG_TOPLEFT
    "Ylhäällä keskellä",  // IEMSG_TOPCENTER
    "Ylhäällä oikealla",  // IEMSG_TOPRIGHT
    "Keskellä vasemmalla",  // IEMSG_CENTERLEFT
    "Keskellä",  // IEMSG_CENTER
    "Keskellä oikealla",  // IEMSG_CENTERRIGHT
    "Alhaalla vasemmalla",  // IEMSG_BOTTOMLEFT
    "Alhaalla keskellä",  // IEMSG_BOTTOMCENTER
    "Alhaalla oikealla",  // IEMSG_BOTTOMRIGHT
    "Sulje",  // IEMSG_CLOSE2
    "Käytä",  // IEMSG_APPLY
    "Mittayksiköt",  // IEMSG_MEASUREUNITS
    "Yksiköt",  // IEMSG_UNITS
    "Nopeus",  // IEMSG_RATE
    "Kaikki kuvat",  // IEMSG_ALLGRAPHICS
    "Video for Windows",  // IEMSG_VIDEOFORWINDOWS
    "Tiedosto",  // IEMSG_FILE
    "Muisti",  // IEMSG_MEM
    "Päivittää esikatselun automaattisesti valitsemillasi muutoksilla",  // IEMSG_LOCKPREVIEWHINT
    "Tulosta kaikki",  // IEMSG_PRINTALL
    "Tulosta valitut",  // IEMSG_PRINTSELECTED
    "Yleiset kuvatiedostot",  // IEMSG_COMMONGRAPHICFILES
    "Kaikki tiedostot",  // IEMSG_ALLFILES
};
static_assert(std::size(IEWordsFinnish) == IEMsgWordCount);
