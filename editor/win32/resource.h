// Resource and control identifiers of planora.exe (the Win32 view), shared by
// planora.rc and the view's sources. Control identifiers carry the names the
// forms give their components.
#pragma once

#define IDI_PLANORA 1
#define IDR_MAINMENU 100
#define IDR_ACCELERATORS 101
#define IDB_TOOLBAR 102
#define IDR_LISTMENU 103

#define IDD_EDITPLAN 200
#define IDD_PREDNSQL 201
#define IDD_ABOUT 202
#define IDD_CONNEDIT 203
#define IDD_CONNBUILD 204

// Actions of the main window.
#define ID_ACTNOVY 40001
#define ID_ACTOPRAV 40002
#define ID_ACTODSTRAN 40003
#define ID_ACTKONEC 40004
#define ID_ACTPRIPOJENI 40005
#define ID_ACTABOUT 40006
#define ID_ACTHELP 40007
#define ID_ACTKOPIRUJPRIKAZ 40008

// Main window children.
#define IDC_TOOLBAR1 1001
#define IDC_LISTVIEW 1002
#define IDC_STATUSBAR1 1003

// Task dialog.
#define IDC_LABEL1 1101
#define IDC_EDITNAZEV 1102
#define IDC_LABEL2 1103
#define IDC_BUTTON5 1104
#define IDC_MEMOSQL 1105
#define IDC_LABEL5 1106
#define IDC_COMBOPROGRAM 1107
#define IDC_LABEL3 1108
#define IDC_LISTBOXCATALOG 1109
#define IDC_GROUPBOXCS 1110
#define IDC_COMBOCATALOG 1111
#define IDC_BUTTON3 1112
#define IDC_BUTTON4 1113
#define IDC_GROUPBOXPX 1114
#define IDC_EDITDATA 1115
#define IDC_SPEEDBUTTON1 1116
#define IDC_BUTTON6 1117
#define IDC_BUTTON7 1118
#define IDC_LABEL4 1119
#define IDC_TIMEOUTEDIT 1120
#define IDC_BUTTON1 1121

// Predefined commands dialog.
#define IDC_LISTBOX 1201
#define IDC_PREDN_STORNO 1202

// About box.
#define IDC_BEVEL1 1301
#define IDC_IMAGE1 1302
#define IDC_ABOUT_LABEL1 1303
#define IDC_LABELBUILD 1304
#define IDC_URLLABEL2 1305
#define IDC_ABOUT_LABEL2 1306

// Connection-string dialog and its builder.
#define IDC_RBDATALINK 1401
#define IDC_CBDATALINK 1402
#define IDC_BTNBROWSE 1403
#define IDC_RBCONNSTRING 1404
#define IDC_EDCONNSTRING 1405
#define IDC_BTNBUILD 1406
#define IDC_SOURCEGROUP 1407
#define IDC_EDSERVER 1501
#define IDC_CBAUTHENTICATION 1502
#define IDC_EDUSER 1503
#define IDC_EDPASSWORD 1504
#define IDC_CBDATABASE 1505
#define IDC_BTNTEST 1506
#define IDC_LBLSERVER 1507
#define IDC_LBLAUTH 1508
#define IDC_LBLUSER 1509
#define IDC_LBLPASSWORD 1510
#define IDC_LBLDATABASE 1511
