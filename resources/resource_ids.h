/* The resource numbers, in the one header that the resource script and the
   code both include: plain #defines, which the resource compiler reads too. */
#ifndef QUILLMOOR_RESOURCE_IDS_H
#define QUILLMOOR_RESOURCE_IDS_H

/* String 1: the name the display settings list the saver under. */
#define SaverDescriptionString 1
/* The window class's icon. */
#define SaverIconResource 100
/* The settings dialog's template, which the resources deliberately lack. */
#define SettingsDialogTemplate 2003

#endif
