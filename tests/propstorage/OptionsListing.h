// The options dialog's stored value as the registry keeps it after a first
// start: one line per row, @FOLDER@ standing for the default save folder.
#pragma once

// Lists the form's start values in the nested object text that ObjectBinaryToText produces. Its
// lines end in a bare newline, which DefaultListing turns into CR LF after putting the folder in
// place of @FOLDER@. The pages and properties follow the order of StoredPaths, not the order in
// which the constructor creates the pages. Each value must equal what the constructor sets: for
// example, cbPrinters has no items and an ItemIndex of -1, and cbStartMinimized is the only check
// box that starts checked. The HotKey numbers for the ten hot keys differ from one another only by
// their digit in HotKeyDigits.
inline const char* const kStoredOptionsListing = R"(object FormOptions: TFormOptions
  object PageControl: TPageControl
    object tsHotkeys: TTabSheet
      object hkCaptureActiveWindow: THotKey
        HotKey = 49204
        Modifiers = [hkCtrl, hkAlt]
      end
      object hkCaptureDesktop: THotKey
        HotKey = 49201
        Modifiers = [hkCtrl, hkAlt]
      end
      object hkCaptureIcon: THotKey
        HotKey = 49208
        Modifiers = [hkCtrl, hkAlt]
      end
      object hkCaptureMenu: THotKey
        HotKey = 49200
        Modifiers = [hkCtrl, hkAlt]
      end
      object hkCaptureObject: THotKey
        HotKey = 49206
        Modifiers = [hkCtrl, hkAlt]
      end
      object hkCapturePolygon: THotKey
        HotKey = 49207
        Modifiers = [hkCtrl, hkAlt]
      end
      object hkCaptureSelection: THotKey
        HotKey = 49205
        Modifiers = [hkCtrl, hkAlt]
      end
      object hkCaptureSpecificSizeSelection: THotKey
        HotKey = 49209
        Modifiers = [hkCtrl, hkAlt]
      end
      object hkCaptureWholeScreen: THotKey
        HotKey = 49203
        Modifiers = [hkCtrl, hkAlt]
      end
      object hkSpeedCaptureDesktop: THotKey
        HotKey = 49202
        Modifiers = [hkCtrl, hkAlt]
      end
    end
    object tsPrintOptions: TTabSheet
      object cbHorizontalPos: TComboBox
        ItemIndex = 1
      end
      object cbPrintCaptured: TCheckBox
        Checked = False
      end
      object cbPrinters: TComboBox
        ItemIndex = -1
      end
      object cbSize: TComboBox
        ItemIndex = 0
      end
      object cbVerticalPos: TComboBox
        ItemIndex = 1
      end
      object cseImageHeight: TCSpinEdit
        Value = 768
      end
      object cseImageWidth: TCSpinEdit
        Value = 1024
      end
    end
    object tsSaveOptions: TTabSheet
      object cbFileFormat: TComboBox
        ItemIndex = 1
      end
      object cbSaveCaptured: TCheckBox
        Checked = False
      end
      object cbSaveFileName: TComboBox
        ItemIndex = 0
      end
      object eDefaultFolder: TEdit
        Text = '@FOLDER@'
      end
    end
    object tsStartup: TTabSheet
      object cseLastVersion: TCSpinEdit
        Value = 120
      end
      object GroupBox1: TGroupBox
        object cbClickClose: TComboBox
          ItemIndex = 1
        end
        object cbClickMinimize: TComboBox
          ItemIndex = 0
        end
        object cbLoadAtStartup: TCheckBox
          Checked = False
        end
        object cbStartMinimized: TCheckBox
          Checked = True
        end
      end
    end
  end
end
)";
