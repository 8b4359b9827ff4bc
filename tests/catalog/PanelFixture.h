#pragma once
// A catalog panel over its three scroll areas in a window, the program folder a temporary folder.

#include "catalog/CatalogPanel.h"
#include "platform/Paths.h"

#include <QScrollArea>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace mirra {

class PanelFixture : public ::testing::Test {
protected:
    // The garment, accessory and hairstyle areas, each with an empty page.
    void makeAreas() {
        SetProgramFolder(home.path());
        for (QScrollArea** a : {&cloth, &peishi, &hair}) {
            *a = new QScrollArea(&window);
            (*a)->setWidget(new QWidget);
        }
    }
    void makePanel() { panel = std::make_unique<CatalogPanel>(store, scene, wardrobe, cloth, peishi, hair); }
    void TearDown() override {
        panel.reset();
        SetProgramFolder({});
    }

    QTemporaryDir home;
    QWidget window;
    QScrollArea *cloth = nullptr, *peishi = nullptr, *hair = nullptr;
    TBody store;
    CharacterScene scene;
    Wardrobe wardrobe{scene};
    std::unique_ptr<CatalogPanel> panel;
};

}  // namespace mirra
