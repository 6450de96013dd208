// Resource and control ids of STWTCH03.EXE. The control ids are the ones the
// status model names (status_services.h); the commands are the menu's.
#pragma once

#define IDC_STATUS_GROUP 1002
#define IDC_STATUS_TEXT 1000
#define IDC_RECOVERY_TEXT 1001
#define IDC_PICTURE 1010
#define IDC_REPLY_TEXT 1020
#define IDC_JOB_NAME 1024
#define IDC_PAGE_NUMBER 1025
#define IDC_WARNINGS 1026
#define IDC_JOB_RESULT 1027
#define IDC_JOB_GROUP 1028

#define IDM_MAIN 200
#define IDM_POPUP 201

#define CMD_SHOW_STATUS 40006
#define CMD_EXIT 40011
#define CMD_PRINTER_INFO 40012
#define CMD_SYSMENU_EXIT 40014
#define CMD_VIEW_REDUCE 40016
#define CMD_VIEW_EXPAND 40017
#define CMD_ABOUT 40022
#define CMD_PRINT_PRINTER_STATUS 40033
