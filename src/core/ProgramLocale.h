#pragma once

// The program speaks German: dates and numbers in German form (13.12.2026, 1.234,56) in every
// window and text, whatever the system's locale (LANG=C, en_US). Called once at start, before
// any locale setting is read: it becomes Qt's default locale, which LocaleSettings::fromSystem
// and every window follow.
void UseProgramLocale();
