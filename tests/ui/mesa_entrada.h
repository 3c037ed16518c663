#pragma once

#include "app/sessao.h"
#include "common/interacao.h"
#include "entry/documento_entrada.h"
#include "ui/editors/editores_entrada.h"
#include "ui/editors/janela_produtos.h"
#include "ui/entry/janela_entrada.h"

#include "support/entrada_demo.h"

#include <QListView>
#include <gtest/gtest.h>
#include <memory>

namespace tarvix::teste {

// The entry window joined to the product search and the editors as the desk program joins them, on a demo
// installation; prompts collected and answered from a script.
struct MesaEntrada : ::testing::Test {
    DemoEntrada demo;
    common::InteracaoColetora interacao;
    std::unique_ptr<app::Sessao> sessao = demo.sessao(interacao);
    ui::JanelaEntrada janela{*sessao};
    ui::JanelaProdutos produtos{*sessao};
    ui::EditoresEntrada* editores = new ui::EditoresEntrada(janela, produtos);

    template <typename T> static T* filho(QWidget& w, const char* nome) {
        T* f = w.findChild<T*>(QLatin1String(nome));
        EXPECT_TRUE(f) << nome;
        return f;
    }
    QListView* itens() { return filho<QListView>(janela, "DBCtrlGrid1"); }
    const entry::ItemEntrada& item(int i) { return janela.Controle().Documento().cdsItensEnt[size_t(i)]; }
};

} // namespace tarvix::teste
