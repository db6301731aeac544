#include "desk/layout.h"

#include <cctype>

#include "patch/patch_kind.h"

namespace tavrinel::desk {
namespace {

using K = ControlKind;
using patch::KindId;
using R = patch::RunRequest;

// The captions that come from a kind's description: its page and group boxes, the labels of its
// fields.
constexpr const patch::KindTexts& kind_texts(KindId id) { return patch::patch_kind(id).texts; }
constexpr std::string_view page(KindId id) { return kind_texts(id).page; }
constexpr std::string_view base_group(KindId id) { return kind_texts(id).base_group; }
constexpr std::string_view patched_group(KindId id) { return kind_texts(id).patched_group; }
constexpr std::string_view label(std::string R::*role) { return patch::kind_input(role)->label; }

// A kind's check box in the Options dialog, captioned as its kind's description says.
constexpr ControlRow switch_box(std::string_view name, std::string_view parent, int x, int y,
                                int width, int height, bool R::*switch_on) {
  const std::string_view caption = patch::kind_of_switch(switch_on)->texts.switch_caption;
  return {name, K::CheckBox, parent, x, y, width, height, caption, {}, switch_on};
}

// An edit field that selects its whole text when the keyboard brings the focus.
constexpr bool kSelects = true;

constexpr ControlRow kMainControls[] = {
    {"Button1", K::Button, "", 456, 200, 73, 22, "CreateFiles"},
    {"CGauge1", K::Gauge, "", 0, 224, 529, 17, ""},
    {"GroupBox5", K::GroupBox, "", 0, 176, 73, 41, "Version"},
    {"Edit5", K::Edit, "GroupBox5", 8, 12, 57, 21, "1", {&R::version}},
    {"Button2", K::Button, "", 456, 176, 73, 22, "Options"},
    {"TabbedNotebook1", K::Notebook, "", 0, 0, 529, 169, ""},
    // Statics and Multi: two files per copy, each with its label.
    {page(KindId::Statics), K::Page, "TabbedNotebook1", 0, 0, 0, 0, page(KindId::Statics)},
    {"GroupBox1", K::GroupBox, page(KindId::Statics), 3, 0, 513, 65, base_group(KindId::Statics)},
    {"Label1", K::Label, "GroupBox1", 8, 20, 0, 0, label(&R::base_statics)},
    {"Label2", K::Label, "GroupBox1", 8, 44, 0, 0, label(&R::base_staidx)},
    {"Edit1", K::Edit, "GroupBox1", 56, 16, 449, 21, "", {&R::base_statics}},
    {"Edit2", K::Edit, "GroupBox1", 56, 40, 449, 21, "", {&R::base_staidx}},
    {"GroupBox2", K::GroupBox, page(KindId::Statics), 3, 72, 513, 65,
     patched_group(KindId::Statics)},
    {"Label3", K::Label, "GroupBox2", 8, 20, 0, 0, label(&R::patched_statics)},
    {"Label4", K::Label, "GroupBox2", 8, 44, 0, 0, label(&R::patched_staidx)},
    {"Edit3", K::Edit, "GroupBox2", 56, 16, 449, 21, "", {&R::patched_statics}},
    {"Edit4", K::Edit, "GroupBox2", 56, 40, 449, 21, "", {&R::patched_staidx}},
    // Map and Verdata: one file per copy.
    {page(KindId::Map), K::Page, "TabbedNotebook1", 0, 0, 0, 0, page(KindId::Map)},
    {"GroupBox6", K::GroupBox, page(KindId::Map), 0, 0, 513, 49, base_group(KindId::Map)},
    {"Edit7", K::Edit, "GroupBox6", 8, 16, 497, 21, "", {&R::base_map, kSelects}},
    {"GroupBox7", K::GroupBox, page(KindId::Map), 0, 56, 513, 49, patched_group(KindId::Map)},
    {"Edit8", K::Edit, "GroupBox7", 8, 16, 497, 21, "", {&R::patched_map, kSelects}},
    {page(KindId::Multi), K::Page, "TabbedNotebook1", 0, 0, 0, 0, page(KindId::Multi)},
    {"GroupBox9", K::GroupBox, page(KindId::Multi), 3, 0, 513, 65, base_group(KindId::Multi)},
    {"Label5", K::Label, "GroupBox9", 8, 20, 0, 0, label(&R::base_multi)},
    {"Label6", K::Label, "GroupBox9", 8, 44, 0, 0, label(&R::base_multi_idx)},
    {"Edit10", K::Edit, "GroupBox9", 56, 16, 449, 21, "", {&R::base_multi}},
    {"Edit11", K::Edit, "GroupBox9", 56, 40, 449, 21, "", {&R::base_multi_idx}},
    {"GroupBox10", K::GroupBox, page(KindId::Multi), 3, 72, 513, 65, patched_group(KindId::Multi)},
    {"Label7", K::Label, "GroupBox10", 8, 20, 0, 0, label(&R::patched_multi)},
    {"Label8", K::Label, "GroupBox10", 8, 44, 0, 0, label(&R::patched_multi_idx)},
    {"Edit12", K::Edit, "GroupBox10", 56, 16, 449, 21, "", {&R::patched_multi}},
    {"Edit13", K::Edit, "GroupBox10", 56, 40, 449, 21, "", {&R::patched_multi_idx}},
    {page(KindId::Verdata), K::Page, "TabbedNotebook1", 0, 0, 0, 0, page(KindId::Verdata)},
    {"GroupBox11", K::GroupBox, page(KindId::Verdata), 0, 0, 513, 49, base_group(KindId::Verdata)},
    {"Edit14", K::Edit, "GroupBox11", 8, 16, 497, 21, "", {&R::base_verdata, kSelects}},
    {"GroupBox12", K::GroupBox, page(KindId::Verdata), 0, 56, 513, 49,
     patched_group(KindId::Verdata)},
    {"Edit15", K::Edit, "GroupBox12", 8, 16, 497, 21, "", {&R::patched_verdata, kSelects}},
};

constexpr std::string_view kMainTabOrder[] = {
    "Edit5", "Button1", "Button2", "TabbedNotebook1", "Edit1",  "Edit2",  "Edit3",  "Edit4",
    "Edit7", "Edit8",   "Edit10",  "Edit11",          "Edit12", "Edit13", "Edit14", "Edit15"};

constexpr ControlRow kOptionsControls[] = {
    {"GroupBox1", K::GroupBox, "", 0, 0, 457, 41, "Shardname"},
    {"Edit1", K::Edit, "GroupBox1", 8, 16, 441, 21, ""},
    {"GroupBox2", K::GroupBox, "", 0, 44, 457, 41, "IP,Port"},
    {"Edit2", K::Edit, "GroupBox2", 8, 16, 441, 21, ""},
    {"GroupBox3", K::GroupBox, "", 0, 88, 457, 89, "AutoUpdate - Patch"},
    {"CheckBox1", K::CheckBox, "GroupBox3", 8, 16, 97, 17, "Auto Update"},
    {"Label3", K::Label, "GroupBox3", 304, 16, 0, 0, "Logische Version"},
    {"Edit9", K::Edit, "GroupBox3", 392, 12, 57, 21, "1"},
    {"Label1", K::Label, "GroupBox3", 8, 40, 0, 0, "InfoFile location"},
    {"Edit3", K::Edit, "GroupBox3", 96, 36, 353, 21, ""},
    {"Label2", K::Label, "GroupBox3", 8, 68, 0, 0, "DataFile location"},
    {"Edit4", K::Edit, "GroupBox3", 96, 64, 353, 21, ""},
    {"Button1", K::Button, "", 232, 256, 89, 22, "&OK"},
    {"GroupBox4", K::GroupBox, "", 464, 0, 89, 249, "Patch Files"},
    switch_box("CheckBox2", "GroupBox4", 8, 16, 70, 17, &R::patch_statics),
    switch_box("CheckBox3", "GroupBox4", 8, 32, 70, 17, &R::patch_map),
    switch_box("CheckBox4", "GroupBox4", 8, 48, 70, 17, &R::patch_multi),
    switch_box("CheckBox5", "GroupBox4", 8, 64, 70, 17, &R::patch_verdata),
    {"GroupBox5", K::GroupBox, "", 0, 184, 457, 65, "AutoUpdate - Base Files"},
    {"CheckBox6", K::CheckBox, "GroupBox5", 8, 16, 97, 17, "Auto Update"},
    {"Label6", K::Label, "GroupBox5", 304, 16, 0, 0, "Logische Version"},
    {"Edit7", K::Edit, "GroupBox5", 392, 12, 57, 21, "1"},
    {"Label5", K::Label, "GroupBox5", 8, 40, 0, 0, "DataFile location"},
    {"Edit6", K::Edit, "GroupBox5", 96, 36, 353, 21, ""},
};

constexpr std::string_view kOptionsTabOrder[] = {
    "Edit1",     "Edit2",     "CheckBox1", "Edit3",     "Edit4",     "Edit9", "Button1",
    "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6", "Edit6", "Edit7"};

}  // namespace

std::span<const ControlRow> main_window_controls() { return kMainControls; }
std::span<const ControlRow> options_dialog_controls() { return kOptionsControls; }
std::span<const std::string_view> main_window_tab_order() { return kMainTabOrder; }
std::span<const std::string_view> options_dialog_tab_order() { return kOptionsTabOrder; }

Placement placement(std::span<const ControlRow> controls, const ControlRow& control) {
  Placement at{control.x, control.y, -1};
  for (const ControlRow* parent = find_control(controls, control.parent); parent != nullptr;
       parent = find_control(controls, parent->parent)) {
    if (parent->kind == ControlKind::Page) {
      int index = 0;
      for (const ControlRow& c : controls) {
        if (&c == parent) break;
        if (c.kind == ControlKind::Page && c.parent == parent->parent) ++index;
      }
      at.page = index;
      break;
    }
    at.x += parent->x;
    at.y += parent->y;
  }
  return at;
}

const ControlRow* find_control(std::span<const ControlRow> controls, std::string_view name) {
  for (const ControlRow& c : controls) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

int control_number(std::string_view name) {
  int number = 0;
  for (const char c : name) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace tavrinel::desk
