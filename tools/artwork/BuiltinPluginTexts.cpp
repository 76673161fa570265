/*
 * Looks up fixed translations of short English labels and descriptions, such as those of browser,
 * page, folder and OBS actions, in a table compiled into the program. The position of a language
 * code in one list gives the column, the English text picks the row, and the cell where they meet
 * is the answer. A few names are handed back unchanged before the table is consulted. The only
 * state is an index over the rows, built on first need and read-only afterwards, so calls may come
 * in any order.
 */
#include "BuiltinPluginTexts.h"

#include <QHash>

namespace {

// Column order of the rows below.
const char *const kLanguages[] = {"ar", "de", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru", "zh_CN", "zh_HK"};
// Derived from the list so that the width of every row follows it: with 8-byte pointers that is 96
// / 8 = 12. Removing a code makes the full rows fail to compile with too many initialisers. Adding
// a thirteenth is quieter: rows that still hold twelve texts compile, and their last cell becomes
// a null pointer. The division is right only while kLanguages is a real array and not a pointer.
// The cast gives the same type as the column number in translate().
constexpr int kLanguageCount = int(sizeof kLanguages / sizeof *kLanguages);

// Kept as they are in every language.
const char *const kKept[] = {"Keyvane", "OBS Studio", "vMix", "YouTube", "Discord", "Touchbar"};

// Holds nothing but pointers to string literals and has no constructor, so the table can be
// written as nested braces and its pointers stay valid for the whole run. Where a row stands in
// kRows makes no difference to lookups, because rows are found through a hash of their English
// text. The order of the cells inside a row is what matters.
struct Row
{
    // The lookup key, which has to equal the text given to translate() character for character,
    // including case, spaces and punctuation. "Shows a text on a key" and "Show a text on the key"
    // are therefore two separate rows, even where a language words both the same. When an English
    // text is reworded, this key and the text callers pass in must change together, or the lookup
    // comes back empty.
    const char *english;
    // Cell i belongs to kLanguages[i]: in the row "Back", cell 1 is "Zurück" for "de" and cell 2
    // is "Atrás" for "es". The compiler rejects surplus cells but notices neither swapped nor
    // omitted ones. Leaving out a text in the middle moves the later ones one language to the left
    // and leaves the last cell null. Likewise, a new code put in front of "de" without a matching
    // new cell in each row would make "de" read the Spanish text, so codes are easiest to add at
    // the end.
    const char *texts[kLanguageCount];
};

// clang-format off
const Row kRows[] = {
    {"Browser", {"المتصفح", "Browser", "Navegador", "Navigateur", "Browser", "ブラウザー", "브라우저", "Przeglądarka", "Navegador", "Браузер", "浏览器", "瀏覽器"}},
    {"Browser shortcuts", {"اختصارات المتصفح", "Browser-Tastenkürzel", "Atajos del navegador", "Raccourcis du navigateur", "Scorciatoie del browser", "ブラウザーのショートカット", "브라우저 단축키", "Skróty przeglądarki", "Atalhos do navegador", "Сочетания клавиш браузера", "浏览器快捷键", "瀏覽器快速鍵"}},
    {"Back", {"رجوع", "Zurück", "Atrás", "Retour", "Indietro", "戻る", "뒤로", "Wstecz", "Voltar", "Назад", "返回", "返回"}},
    {"Go back in the browser", {"الرجوع في المتصفح", "Im Browser zurückgehen", "Retroceder en el navegador", "Revenir en arrière dans le navigateur", "Torna indietro nel browser", "ブラウザーで前のページに戻る", "브라우저에서 뒤로 이동", "Wróć w przeglądarce", "Voltar no navegador", "Назад в браузере", "在浏览器中后退", "在瀏覽器中返回上一頁"}},
    {"Bookmark", {"إشارة مرجعية", "Lesezeichen", "Marcador", "Favori", "Segnalibro", "ブックマーク", "북마크", "Zakładka", "Favorito", "Закладка", "收藏", "書籤"}},
    {"Bookmark the page in the browser", {"إضافة الصفحة إلى الإشارات المرجعية في المتصفح", "Seite im Browser als Lesezeichen speichern", "Añadir la página a marcadores del navegador", "Ajouter la page aux favoris du navigateur", "Aggiungi la pagina ai segnalibri del browser", "ブラウザーでページをブックマーク", "브라우저에서 페이지를 북마크에 추가", "Dodaj stronę do zakładek przeglądarki", "Adicionar a página aos favoritos do navegador", "Добавить страницу в закладки браузера", "在浏览器中收藏当前页面", "在瀏覽器中將頁面加入書籤"}},
    {"Forward", {"تقدم", "Vorwärts", "Adelante", "Avancer", "Avanti", "進む", "앞으로", "Dalej", "Avançar", "Вперёд", "前进", "前進"}},
    {"Go forward in the browser", {"التقدم في المتصفح", "Im Browser vorwärtsgehen", "Avanzar en el navegador", "Avancer dans le navigateur", "Vai avanti nel browser", "ブラウザーで次のページに進む", "브라우저에서 앞으로 이동", "Przejdź dalej w przeglądarce", "Avançar no navegador", "Вперёд в браузере", "在浏览器中前进", "在瀏覽器中前往下一頁"}},
    {"Refresh", {"تحديث", "Aktualisieren", "Actualizar", "Actualiser", "Aggiorna", "更新", "새로 고침", "Odśwież", "Atualizar", "Обновить", "刷新", "重新整理"}},
    {"Reload the page in the browser", {"إعادة تحميل الصفحة في المتصفح", "Seite im Browser neu laden", "Recargar la página en el navegador", "Recharger la page dans le navigateur", "Ricarica la pagina nel browser", "ブラウザーでページを再読み込み", "브라우저에서 페이지 새로 고침", "Wczytaj ponownie stronę w przeglądarce", "Recarregar a página no navegador", "Перезагрузить страницу в браузере", "在浏览器中重新加载页面", "在瀏覽器中重新載入頁面"}},
    {"Changes the brightness of the keys", {"يغيّر سطوع المفاتيح", "Ändert die Helligkeit der Tasten", "Cambia el brillo de las teclas", "Modifie la luminosité des touches", "Cambia la luminosità dei tasti", "キーの明るさを変更します", "키 밝기를 변경합니다", "Zmienia jasność klawiszy", "Altera o brilho das teclas", "Изменяет яркость клавиш", "调节按键亮度", "調整按鍵亮度"}},
    {"Key Brightness", {"سطوع المفاتيح", "Tastenhelligkeit", "Brillo de las teclas", "Luminosité des touches", "Luminosità dei tasti", "キーの明るさ", "키 밝기", "Jasność klawiszy", "Brilho das teclas", "Яркость клавиш", "按键亮度", "按鍵亮度"}},
    {"Raise or lower the brightness of the keys", {"زيادة سطوع المفاتيح أو خفضه", "Helligkeit der Tasten erhöhen oder verringern", "Subir o bajar el brillo de las teclas", "Augmenter ou réduire la luminosité des touches", "Aumenta o riduci la luminosità dei tasti", "キーの明るさを上げる／下げる", "키 밝기 높이기 또는 낮추기", "Zwiększ lub zmniejsz jasność klawiszy", "Aumentar ou diminuir o brilho das teclas", "Увеличить или уменьшить яркость клавиш", "提高或降低按键亮度", "提高或降低按鍵亮度"}},
    {"Toolbox", {"صندوق الأدوات", "Werkzeugkasten", "Caja de herramientas", "Boîte à outils", "Strumenti", "ツールボックス", "도구 상자", "Przybornik", "Caixa de ferramentas", "Инструменты", "工具箱", "工具箱"}},
    {"Clicks, moves and scrolls the mouse", {"ينقر الفأرة ويحرّكها ويمرّرها", "Klickt, bewegt und scrollt die Maus", "Hace clic, mueve y desplaza el ratón", "Clique, déplace et fait défiler la souris", "Fa clic, sposta e scorre il mouse", "マウスのクリック、移動、スクロール", "마우스 클릭, 이동, 스크롤", "Klika, przesuwa i przewija myszą", "Clica, move e rola o mouse", "Щелчки, перемещение и прокрутка мыши", "点击、移动和滚动鼠标", "點擊、移動和捲動滑鼠"}},
    {"Mouse Event", {"حدث الفأرة", "Mausereignis", "Evento de ratón", "Événement souris", "Evento mouse", "マウスイベント", "마우스 이벤트", "Zdarzenie myszy", "Evento do mouse", "Событие мыши", "鼠标事件", "滑鼠事件"}},
    {"Click, move or scroll the mouse", {"النقر بالفأرة أو تحريكها أو التمرير بها", "Mit der Maus klicken, sie bewegen oder scrollen", "Hacer clic, mover o desplazar el ratón", "Cliquer, déplacer ou faire défiler la souris", "Fai clic, sposta o scorri il mouse", "マウスをクリック、移動、スクロールします", "마우스 클릭, 이동 또는 스크롤", "Kliknij, przesuń lub przewiń myszą", "Clicar, mover ou rolar o mouse", "Щёлкнуть, переместить или прокрутить мышь", "点击、移动或滚动鼠标", "點擊、移動或捲動滑鼠"}},
    {"Multi Action", {"إجراء متعدد", "Mehrfachaktion", "Acción múltiple", "Action multiple", "Azione multipla", "マルチアクション", "멀티 액션", "Akcja wielokrotna", "Ação múltipla", "Мультидействие", "多重操作", "多重操作"}},
    {"Runs several actions", {"يشغّل عدة إجراءات", "Führt mehrere Aktionen aus", "Ejecuta varias acciones", "Exécute plusieurs actions", "Esegue più azioni", "複数のアクションを実行します", "여러 액션을 실행합니다", "Wykonuje kilka akcji", "Executa várias ações", "Выполняет несколько действий", "执行多个操作", "執行多個操作"}},
    {"Action Trigger", {"مشغّل الإجراءات", "Aktionsauslöser", "Disparador de acciones", "Déclencheur d'actions", "Attivatore di azioni", "アクショントリガー", "액션 트리거", "Wyzwalacz akcji", "Gatilho de ações", "Триггер действий", "操作触发器", "操作觸發器"}},
    {"Run actions on press and on release", {"تشغيل إجراءات عند الضغط وعند التحرير", "Aktionen beim Drücken und beim Loslassen ausführen", "Ejecutar acciones al pulsar y al soltar", "Exécuter des actions à l'appui et au relâchement", "Esegui azioni alla pressione e al rilascio", "押したときと離したときにアクションを実行", "누를 때와 뗄 때 액션 실행", "Wykonaj akcje przy naciśnięciu i zwolnieniu", "Executar ações ao pressionar e ao soltar", "Выполнять действия при нажатии и отпускании", "按下和松开时执行操作", "按下和放開時執行操作"}},
    {"Action Wheel", {"عجلة الإجراءات", "Aktionsrad", "Rueda de acciones", "Roue d'actions", "Rotella azioni", "アクションホイール", "액션 휠", "Koło akcji", "Roda de ações", "Колесо действий", "操作轮盘", "操作輪盤"}},
    {"Run actions by turning the knob", {"تشغيل إجراءات بتدوير المقبض", "Aktionen durch Drehen des Drehreglers ausführen", "Ejecutar acciones girando el mando", "Exécuter des actions en tournant le bouton rotatif", "Esegui azioni ruotando la manopola", "ノブを回してアクションを実行", "노브를 돌려 액션 실행", "Wykonuj akcje, obracając pokrętło", "Executar ações girando o botão giratório", "Выполнять действия поворотом регулятора", "旋转旋钮执行操作", "旋轉旋鈕執行操作"}},
    {"Carousel", {"تناوب", "Karussell", "Carrusel", "Carrousel", "Carosello", "カルーセル", "순환", "Karuzela", "Carrossel", "Карусель", "轮播", "輪播"}},
    {"Run the next action of a list at each press", {"تشغيل الإجراء التالي في القائمة عند كل ضغطة", "Bei jedem Drücken die nächste Aktion einer Liste ausführen", "Ejecutar la siguiente acción de una lista en cada pulsación", "Exécuter l'action suivante d'une liste à chaque appui", "Esegui l'azione successiva di un elenco a ogni pressione", "押すたびにリストの次のアクションを実行", "누를 때마다 목록의 다음 액션 실행", "Przy każdym naciśnięciu wykonaj następną akcję z listy", "Executar a próxima ação de uma lista a cada toque", "При каждом нажатии выполнять следующее действие списка", "每次按下执行列表中的下一个操作", "每次按下執行清單中的下一個操作"}},
    {"Delay", {"تأخير", "Verzögerung", "Retardo", "Délai", "Ritardo", "遅延", "지연", "Opóźnienie", "Atraso", "Задержка", "延时", "延遲"}},
    {"Wait before the next action", {"الانتظار قبل الإجراء التالي", "Vor der nächsten Aktion warten", "Esperar antes de la siguiente acción", "Attendre avant l'action suivante", "Attendi prima dell'azione successiva", "次のアクションの前に待機", "다음 액션 전에 대기", "Poczekaj przed następną akcją", "Aguardar antes da próxima ação", "Ждать перед следующим действием", "在下一个操作前等待", "在下一個操作前等待"}},
    {"Random Action", {"إجراء عشوائي", "Zufallsaktion", "Acción aleatoria", "Action aléatoire", "Azione casuale", "ランダムアクション", "무작위 액션", "Losowa akcja", "Ação aleatória", "Случайное действие", "随机操作", "隨機操作"}},
    {"Run one of several actions at random", {"تشغيل أحد عدة إجراءات عشوائيًا", "Eine von mehreren Aktionen zufällig ausführen", "Ejecutar al azar una de varias acciones", "Exécuter au hasard une action parmi plusieurs", "Esegui a caso una tra più azioni", "複数のアクションから 1 つをランダムに実行", "여러 액션 중 하나를 무작위로 실행", "Wykonaj losowo jedną z kilku akcji", "Executar aleatoriamente uma de várias ações", "Выполнить случайное из нескольких действий", "随机执行多个操作中的一个", "隨機執行多個操作中的一個"}},
    {"Run several actions one after another", {"تشغيل عدة إجراءات واحدًا تلو الآخر", "Mehrere Aktionen nacheinander ausführen", "Ejecutar varias acciones una tras otra", "Exécuter plusieurs actions l'une après l'autre", "Esegui più azioni una dopo l'altra", "複数のアクションを順に実行", "여러 액션을 차례로 실행", "Wykonaj kilka akcji jedna po drugiej", "Executar várias ações em sequência", "Выполнить несколько действий по очереди", "依次执行多个操作", "依次執行多個操作"}},
    {"Toggle Action", {"إجراء تبديل", "Wechselaktion", "Acción alterna", "Action alternée", "Azione alternata", "トグルアクション", "토글 액션", "Akcja przełączana", "Ação alternada", "Переключаемое действие", "切换操作", "切換操作"}},
    {"Run two actions in turn", {"تشغيل إجراءين بالتناوب", "Zwei Aktionen abwechselnd ausführen", "Ejecutar dos acciones por turnos", "Exécuter deux actions à tour de rôle", "Esegui due azioni a turno", "2 つのアクションを交互に実行", "두 액션을 번갈아 실행", "Wykonuj dwie akcje na przemian", "Executar duas ações alternadamente", "Выполнять два действия поочерёдно", "交替执行两个操作", "交替執行兩個操作"}},
    {"Network", {"الشبكة", "Netzwerk", "Red", "Réseau", "Rete", "ネットワーク", "네트워크", "Sieć", "Rede", "Сеть", "网络", "網絡"}},
    {"Sends network messages", {"يرسل رسائل عبر الشبكة", "Sendet Netzwerknachrichten", "Envía mensajes de red", "Envoie des messages réseau", "Invia messaggi di rete", "ネットワークメッセージを送信します", "네트워크 메시지를 보냅니다", "Wysyła komunikaty sieciowe", "Envia mensagens de rede", "Отправляет сетевые сообщения", "发送网络消息", "傳送網絡訊息"}},
    {"UDP Message", {"رسالة UDP", "UDP-Nachricht", "Mensaje UDP", "Message UDP", "Messaggio UDP", "UDP メッセージ", "UDP 메시지", "Komunikat UDP", "Mensagem UDP", "Сообщение UDP", "UDP 消息", "UDP 訊息"}},
    {"Send a UDP message", {"إرسال رسالة UDP", "Eine UDP-Nachricht senden", "Enviar un mensaje UDP", "Envoyer un message UDP", "Invia un messaggio UDP", "UDP メッセージを送信", "UDP 메시지 보내기", "Wyślij komunikat UDP", "Enviar uma mensagem UDP", "Отправить сообщение UDP", "发送 UDP 消息", "傳送 UDP 訊息"}},
    {"Controls OBS Studio", {"التحكم في OBS Studio", "Steuert OBS Studio", "Controla OBS Studio", "Contrôle OBS Studio", "Controlla OBS Studio", "OBS Studio を操作します", "OBS Studio를 제어합니다", "Steruje programem OBS Studio", "Controla o OBS Studio", "Управление OBS Studio", "控制 OBS Studio", "控制 OBS Studio"}},
    {"Audio Mixer", {"خالط الصوت", "Audiomixer", "Mezclador de audio", "Mixeur audio", "Mixer audio", "音声ミキサー", "오디오 믹서", "Mikser audio", "Mixer de áudio", "Микшер звука", "音频混音器", "音訊混音器"}},
    {"Mute or unmute an audio source", {"كتم مصدر صوت أو إلغاء كتمه", "Eine Audioquelle stumm- oder lautschalten", "Silenciar o activar una fuente de audio", "Couper ou rétablir le son d'une source audio", "Silenzia o riattiva una sorgente audio", "音声ソースをミュート／ミュート解除", "오디오 소스 음소거 또는 해제", "Wycisz lub włącz źródło dźwięku", "Silenciar ou reativar uma fonte de áudio", "Выключить или включить звук источника", "静音或取消静音音频源", "將音訊來源靜音或取消靜音"}},
    {"Record", {"تسجيل", "Aufnahme", "Grabar", "Enregistrer", "Registra", "録画", "녹화", "Nagrywanie", "Gravar", "Запись", "录制", "錄製"}},
    {"Start or stop recording", {"بدء التسجيل أو إيقافه", "Aufnahme starten oder beenden", "Iniciar o detener la grabación", "Démarrer ou arrêter l'enregistrement", "Avvia o interrompi la registrazione", "録画を開始／停止", "녹화 시작 또는 중지", "Rozpocznij lub zatrzymaj nagrywanie", "Iniciar ou parar a gravação", "Начать или остановить запись", "开始或停止录制", "開始或停止錄製"}},
    {"Scene", {"مشهد", "Szene", "Escena", "Scène", "Scena", "シーン", "장면", "Scena", "Cena", "Сцена", "场景", "場景"}},
    {"Switch to a scene", {"التبديل إلى مشهد", "Zu einer Szene wechseln", "Cambiar a una escena", "Passer à une scène", "Passa a una scena", "シーンを切り替え", "장면으로 전환", "Przełącz na scenę", "Mudar para uma cena", "Переключиться на сцену", "切换到场景", "切換到場景"}},
    {"Screenshot", {"لقطة شاشة", "Bildschirmfoto", "Captura de pantalla", "Capture d'écran", "Screenshot", "スクリーンショット", "스크린샷", "Zrzut ekranu", "Captura de tela", "Снимок экрана", "截图", "螢幕截圖"}},
    {"Save a screenshot of the output", {"حفظ لقطة شاشة للمخرجات", "Ein Bildschirmfoto der Ausgabe speichern", "Guardar una captura de la salida", "Enregistrer une capture de la sortie", "Salva uno screenshot dell'uscita", "出力のスクリーンショットを保存", "출력 화면의 스크린샷 저장", "Zapisz zrzut ekranu wyjścia", "Salvar uma captura da saída", "Сохранить снимок выходного изображения", "保存输出画面的截图", "儲存輸出畫面的截圖"}},
    {"Hotkey on Press", {"اختصار عند الضغط", "Tastenkürzel beim Drücken", "Atajo al pulsar", "Raccourci à l'appui", "Scorciatoia alla pressione", "押したときのホットキー", "누를 때 단축키", "Skrót przy naciśnięciu", "Atalho ao pressionar", "Сочетание при нажатии", "按下时快捷键", "按下時快速鍵"}},
    {"Send a key combination when the key is pressed", {"إرسال تركيبة مفاتيح عند الضغط على المفتاح", "Beim Drücken der Taste eine Tastenkombination senden", "Enviar una combinación de teclas al pulsar la tecla", "Envoyer une combinaison de touches à l'appui sur la touche", "Invia una combinazione di tasti alla pressione del tasto", "キーを押したときにキーの組み合わせを送信", "키를 누를 때 키 조합 보내기", "Wyślij kombinację klawiszy po naciśnięciu klawisza", "Enviar uma combinação de teclas ao pressionar a tecla", "Отправить сочетание клавиш при нажатии клавиши", "按下按键时发送组合键", "按下按鍵時傳送組合鍵"}},
    {"Hotkey on Release", {"اختصار عند التحرير", "Tastenkürzel beim Loslassen", "Atajo al soltar", "Raccourci au relâchement", "Scorciatoia al rilascio", "離したときのホットキー", "뗄 때 단축키", "Skrót przy zwolnieniu", "Atalho ao soltar", "Сочетание при отпускании", "松开时快捷键", "放開時快速鍵"}},
    {"Send a key combination when the key is released", {"إرسال تركيبة مفاتيح عند تحرير المفتاح", "Beim Loslassen der Taste eine Tastenkombination senden", "Enviar una combinación de teclas al soltar la tecla", "Envoyer une combinaison de touches au relâchement de la touche", "Invia una combinazione di tasti al rilascio del tasto", "キーを離したときにキーの組み合わせを送信", "키를 뗄 때 키 조합 보내기", "Wyślij kombinację klawiszy po zwolnieniu klawisza", "Enviar uma combinação de teclas ao soltar a tecla", "Отправить сочетание клавиш при отпускании клавиши", "松开按键时发送组合键", "放開按鍵時傳送組合鍵"}},
    {"Source", {"مصدر", "Quelle", "Fuente", "Source", "Sorgente", "ソース", "소스", "Źródło", "Fonte", "Источник", "来源", "來源"}},
    {"Show or hide a source", {"إظهار مصدر أو إخفاؤه", "Eine Quelle ein- oder ausblenden", "Mostrar u ocultar una fuente", "Afficher ou masquer une source", "Mostra o nascondi una sorgente", "ソースを表示／非表示", "소스 표시 또는 숨기기", "Pokaż lub ukryj źródło", "Mostrar ou ocultar uma fonte", "Показать или скрыть источник", "显示或隐藏来源", "顯示或隱藏來源"}},
    {"Stream", {"بث", "Stream", "Transmitir", "Diffuser", "Diretta", "配信", "방송", "Transmisja", "Transmitir", "Трансляция", "直播", "直播"}},
    {"Start or stop streaming", {"بدء البث أو إيقافه", "Streaming starten oder beenden", "Iniciar o detener la transmisión", "Démarrer ou arrêter la diffusion", "Avvia o interrompi la diretta", "配信を開始／停止", "방송 시작 또는 중지", "Rozpocznij lub zatrzymaj transmisję", "Iniciar ou parar a transmissão", "Начать или остановить трансляцию", "开始或停止直播", "開始或停止直播"}},
    {"Studio Mode", {"وضع الاستوديو", "Studiomodus", "Modo estudio", "Mode studio", "Modalità studio", "スタジオモード", "스튜디오 모드", "Tryb studia", "Modo estúdio", "Режим студии", "工作室模式", "工作室模式"}},
    {"Turn the studio mode on or off", {"تشغيل وضع الاستوديو أو إيقافه", "Studiomodus ein- oder ausschalten", "Activar o desactivar el modo estudio", "Activer ou désactiver le mode studio", "Attiva o disattiva la modalità studio", "スタジオモードのオン／オフ", "스튜디오 모드 켜기 또는 끄기", "Włącz lub wyłącz tryb studia", "Ativar ou desativar o modo estúdio", "Включить или выключить режим студии", "打开或关闭工作室模式", "開啟或關閉工作室模式"}},
    {"Transition", {"انتقال", "Übergang", "Transición", "Transition", "Transizione", "トランジション", "전환", "Przejście", "Transição", "Переход", "转场", "轉場"}},
    {"Move the preview to the programme", {"نقل المعاينة إلى البث", "Vorschau ins Programm übernehmen", "Pasar la vista previa al programa", "Passer l'aperçu au programme", "Porta l'anteprima in programma", "プレビューを番組に切り替え", "미리 보기를 프로그램으로 전환", "Przenieś podgląd na program", "Passar a pré-visualização para o programa", "Перевести превью в эфир", "将预览切换到节目", "將預覽切換到節目"}},
    {"Virtual Camera", {"الكاميرا الافتراضية", "Virtuelle Kamera", "Cámara virtual", "Caméra virtuelle", "Videocamera virtuale", "仮想カメラ", "가상 카메라", "Wirtualna kamera", "Câmera virtual", "Виртуальная камера", "虚拟摄像头", "虛擬鏡頭"}},
    {"Start or stop the virtual camera", {"تشغيل الكاميرا الافتراضية أو إيقافها", "Virtuelle Kamera starten oder beenden", "Iniciar o detener la cámara virtual", "Démarrer ou arrêter la caméra virtuelle", "Avvia o interrompi la videocamera virtuale", "仮想カメラを開始／停止", "가상 카메라 시작 또는 중지", "Uruchom lub zatrzymaj wirtualną kamerę", "Iniciar ou parar a câmera virtual", "Запустить или остановить виртуальную камеру", "启动或停止虚拟摄像头", "啟動或停止虛擬鏡頭"}},
    {"Moves between the pages of a profile", {"ينتقل بين صفحات الملف الشخصي", "Wechselt zwischen den Seiten eines Profils", "Cambia entre las páginas de un perfil", "Navigue entre les pages d'un profil", "Passa tra le pagine di un profilo", "プロファイルのページ間を移動します", "프로필의 페이지 사이를 이동합니다", "Przechodzi między stronami profilu", "Navega entre as páginas de um perfil", "Переход между страницами профиля", "在配置文件的页面之间切换", "在設定檔的頁面之間切換"}},
    {"Pages", {"الصفحات", "Seiten", "Páginas", "Pages", "Pagine", "ページ", "페이지", "Strony", "Páginas", "Страницы", "页面", "頁面"}},
    {"Change Page", {"تغيير الصفحة", "Seite wechseln", "Cambiar página", "Changer de page", "Cambia pagina", "ページ切り替え", "페이지 변경", "Zmień stronę", "Mudar página", "Сменить страницу", "切换页面", "切換頁面"}},
    {"Turn the knob to change the page, press it to switch profile", {"أدر المقبض لتغيير الصفحة واضغطه لتبديل الملف الشخصي", "Drehregler drehen, um die Seite zu wechseln, drücken, um das Profil zu wechseln", "Gire el mando para cambiar de página y púlselo para cambiar de perfil", "Tournez le bouton pour changer de page, appuyez pour changer de profil", "Ruota la manopola per cambiare pagina, premila per cambiare profilo", "ノブを回してページを切り替え、押してプロファイルを切り替え", "노브를 돌려 페이지를 바꾸고, 눌러서 프로필 전환", "Obróć pokrętło, aby zmienić stronę, naciśnij, aby zmienić profil", "Gire o botão para mudar de página e pressione para trocar de perfil", "Поверните регулятор, чтобы сменить страницу, нажмите — чтобы сменить профиль", "旋转旋钮切换页面，按下切换配置文件", "旋轉旋鈕切換頁面，按下切換設定檔"}},
    {"Go to Page", {"الانتقال إلى صفحة", "Gehe zu Seite", "Ir a la página", "Aller à la page", "Vai alla pagina", "ページへ移動", "페이지로 이동", "Przejdź do strony", "Ir para a página", "Перейти к странице", "转到页面", "前往頁面"}},
    {"Show the page of the number you choose", {"عرض الصفحة ذات الرقم الذي تختاره", "Die Seite mit der gewählten Nummer anzeigen", "Mostrar la página del número elegido", "Afficher la page du numéro choisi", "Mostra la pagina del numero scelto", "選んだ番号のページを表示", "선택한 번호의 페이지 표시", "Pokaż stronę o wybranym numerze", "Mostrar a página do número escolhido", "Показать страницу с выбранным номером", "显示所选编号的页面", "顯示所選編號的頁面"}},
    {"Page Indicator", {"مؤشر الصفحة", "Seitenanzeige", "Indicador de página", "Indicateur de page", "Indicatore di pagina", "ページインジケーター", "페이지 표시기", "Wskaźnik strony", "Indicador de página", "Индикатор страницы", "页面指示器", "頁面指示器"}},
    {"Show the number of the current page", {"عرض رقم الصفحة الحالية", "Die Nummer der aktuellen Seite anzeigen", "Mostrar el número de la página actual", "Afficher le numéro de la page actuelle", "Mostra il numero della pagina corrente", "現在のページ番号を表示", "현재 페이지 번호 표시", "Pokaż numer bieżącej strony", "Mostrar o número da página atual", "Показать номер текущей страницы", "显示当前页码", "顯示目前頁碼"}},
    {"Next Page", {"الصفحة التالية", "Nächste Seite", "Página siguiente", "Page suivante", "Pagina successiva", "次のページ", "다음 페이지", "Następna strona", "Próxima página", "Следующая страница", "下一页", "下一頁"}},
    {"Show the next page", {"عرض الصفحة التالية", "Die nächste Seite anzeigen", "Mostrar la página siguiente", "Afficher la page suivante", "Mostra la pagina successiva", "次のページを表示", "다음 페이지 표시", "Pokaż następną stronę", "Mostrar a próxima página", "Показать следующую страницу", "显示下一页", "顯示下一頁"}},
    {"Previous Page", {"الصفحة السابقة", "Vorherige Seite", "Página anterior", "Page précédente", "Pagina precedente", "前のページ", "이전 페이지", "Poprzednia strona", "Página anterior", "Предыдущая страница", "上一页", "上一頁"}},
    {"Show the previous page", {"عرض الصفحة السابقة", "Die vorherige Seite anzeigen", "Mostrar la página anterior", "Afficher la page précédente", "Mostra la pagina precedente", "前のページを表示", "이전 페이지 표시", "Pokaż poprzednią stronę", "Mostrar a página anterior", "Показать предыдущую страницу", "显示上一页", "顯示上一頁"}},
    {"Previous and next page", {"الصفحة السابقة والتالية", "Vorherige und nächste Seite", "Página anterior y siguiente", "Page précédente et suivante", "Pagina precedente e successiva", "前後のページ", "이전 및 다음 페이지", "Poprzednia i następna strona", "Página anterior e próxima", "Предыдущая и следующая страница", "上一页和下一页", "上一頁和下一頁"}},
    {"Page Back or Forward", {"صفحة للخلف أو للأمام", "Seite zurück oder vor", "Página atrás o adelante", "Page précédente ou suivante", "Pagina indietro o avanti", "ページ戻る／進む", "페이지 뒤로 또는 앞으로", "Strona wstecz lub dalej", "Página para trás ou para a frente", "Страница назад или вперёд", "页面后退或前进", "頁面後退或前進"}},
    {"Page number and go to page", {"رقم الصفحة والانتقال إلى صفحة", "Seitennummer und Gehe zu Seite", "Número de página e ir a la página", "Numéro de page et aller à la page", "Numero di pagina e vai alla pagina", "ページ番号とページ移動", "페이지 번호 및 페이지 이동", "Numer strony i przejście do strony", "Número da página e ir para a página", "Номер страницы и переход к странице", "页码与转到页面", "頁碼與前往頁面"}},
    {"Page Number", {"رقم الصفحة", "Seitennummer", "Número de página", "Numéro de page", "Numero di pagina", "ページ番号", "페이지 번호", "Numer strony", "Número da página", "Номер страницы", "页码", "頁碼"}},
    {"Plain Text", {"نص عادي", "Nur Text", "Texto sin formato", "Texte brut", "Testo semplice", "プレーンテキスト", "일반 텍스트", "Zwykły tekst", "Texto simples", "Простой текст", "纯文本", "純文字"}},
    {"Shows a text on a key", {"يعرض نصًا على مفتاح", "Zeigt einen Text auf einer Taste", "Muestra un texto en una tecla", "Affiche un texte sur une touche", "Mostra un testo su un tasto", "キーにテキストを表示します", "키에 텍스트를 표시합니다", "Wyświetla tekst na klawiszu", "Mostra um texto numa tecla", "Показывает текст на клавише", "在按键上显示文字", "在按鍵上顯示文字"}},
    {"Show a text on the key", {"عرض نص على المفتاح", "Einen Text auf der Taste anzeigen", "Mostrar un texto en la tecla", "Afficher un texte sur la touche", "Mostra un testo sul tasto", "キーにテキストを表示", "키에 텍스트 표시", "Wyświetl tekst na klawiszu", "Mostrar um texto na tecla", "Показать текст на клавише", "在按键上显示文字", "在按鍵上顯示文字"}},
    {"Leaves a folder", {"يغادر مجلدًا", "Verlässt einen Ordner", "Sale de una carpeta", "Quitte un dossier", "Esce da una cartella", "フォルダーから出ます", "폴더에서 나갑니다", "Opuszcza folder", "Sai de uma pasta", "Выход из папки", "退出文件夹", "離開資料夾"}},
    {"Back to Parent", {"العودة إلى الأعلى", "Zurück zum übergeordneten Ordner", "Volver a la carpeta superior", "Retour au dossier parent", "Torna alla cartella superiore", "親フォルダーに戻る", "상위 폴더로", "Powrót do nadrzędnego", "Voltar à pasta superior", "Назад к родительской", "返回上一级", "返回上一層"}},
    {"Return to the parent folder", {"العودة إلى المجلد الأعلى", "Zum übergeordneten Ordner zurückkehren", "Volver a la carpeta superior", "Revenir au dossier parent", "Torna alla cartella superiore", "親フォルダーに戻ります", "상위 폴더로 돌아가기", "Wróć do folderu nadrzędnego", "Voltar à pasta superior", "Вернуться в родительскую папку", "返回上一级文件夹", "返回上一層資料夾"}},
    {"Opens a folder of further keys", {"يفتح مجلدًا يضم مفاتيح إضافية", "Öffnet einen Ordner mit weiteren Tasten", "Abre una carpeta con más teclas", "Ouvre un dossier d'autres touches", "Apre una cartella con altri tasti", "追加のキーを含むフォルダーを開きます", "추가 키가 있는 폴더를 엽니다", "Otwiera folder z dodatkowymi klawiszami", "Abre uma pasta com mais teclas", "Открывает папку с другими клавишами", "打开包含更多按键的文件夹", "開啟包含更多按鍵的資料夾"}},
    {"Folder", {"مجلد", "Ordner", "Carpeta", "Dossier", "Cartella", "フォルダー", "폴더", "Folder", "Pasta", "Папка", "文件夹", "資料夾"}},
    {"Create Folder", {"إنشاء مجلد", "Ordner erstellen", "Crear carpeta", "Créer un dossier", "Crea cartella", "フォルダーを作成", "폴더 만들기", "Utwórz folder", "Criar pasta", "Создать папку", "创建文件夹", "建立資料夾"}},
    {"Open a folder that holds further keys", {"فتح مجلد يضم مفاتيح إضافية", "Einen Ordner mit weiteren Tasten öffnen", "Abrir una carpeta que contiene más teclas", "Ouvrir un dossier contenant d'autres touches", "Apri una cartella che contiene altri tasti", "追加のキーを含むフォルダーを開く", "추가 키가 있는 폴더 열기", "Otwórz folder z dodatkowymi klawiszami", "Abrir uma pasta com mais teclas", "Открыть папку с другими клавишами", "打开包含更多按键的文件夹", "開啟包含更多按鍵的資料夾"}},
    {"Switches the profile of the device", {"يبدّل الملف الشخصي للجهاز", "Wechselt das Profil des Geräts", "Cambia el perfil del dispositivo", "Change le profil de l'appareil", "Cambia il profilo del dispositivo", "デバイスのプロファイルを切り替えます", "장치의 프로필을 전환합니다", "Przełącza profil urządzenia", "Troca o perfil do dispositivo", "Переключает профиль устройства", "切换设备的配置文件", "切換裝置的設定檔"}},
    {"Switch Profile", {"تبديل الملف الشخصي", "Profil wechseln", "Cambiar perfil", "Changer de profil", "Cambia profilo", "プロファイル切り替え", "프로필 전환", "Przełącz profil", "Trocar perfil", "Сменить профиль", "切换配置文件", "切換設定檔"}},
    {"Switch the device to another profile", {"تبديل الجهاز إلى ملف شخصي آخر", "Das Gerät auf ein anderes Profil umschalten", "Cambiar el dispositivo a otro perfil", "Passer l'appareil à un autre profil", "Passa il dispositivo a un altro profilo", "デバイスを別のプロファイルに切り替え", "장치를 다른 프로필로 전환", "Przełącz urządzenie na inny profil", "Trocar o dispositivo para outro perfil", "Переключить устройство на другой профиль", "将设备切换到其他配置文件", "將裝置切換到其他設定檔"}},
};
// clang-format on

} // namespace

// Gives the codes in column order, and translate() relies on that: the index of a code in this
// list is used directly as the index into Row::texts. Sorting or filtering the result here, or
// adding an entry that has no column, would make translate() pick texts of the wrong language or
// read past the row. English is not listed, since it is the key of the table and not one of its
// columns. The list is returned by value, so a caller may reorder its own copy.
QStringList BuiltinPluginTexts::languages()
{
    // Filled by appending in array order, which keeps codes[i] equal to kLanguages[i]. The loop
    // takes its length from the array, so a new code shows up here without a change. Latin-1
    // decoding is exact because the codes consist of ASCII letters and underscores.
    QStringList codes;
    for (const char *code : kLanguages)
        codes << QString::fromLatin1(code);
    // Holds one entry for each code, at present twelve, from "ar" at 0 to "zh_HK" at 11. The list
    // is built afresh on each call, and translate() asks for it on every lookup that gets past the
    // kept names. That is a small cost for single labels, but it counts if lookups are ever made
    // in a tight loop.
    return codes;
}

// There are three outcomes. A kept name comes back as it is, whatever the language; a known pair
// gives its translation; anything else gives a null QString. There is no fallback to English, so
// the caller must test for an empty result and decide what to show. For example, "de" with "Back"
// gives "Zurück", while "en" with "Back" gives nothing. A result equal to the input is no sign of
// failure: "pl" with "Folder" correctly gives "Folder".
QString BuiltinPluginTexts::translate(const QString &language, const QString &english)
{
    // Runs before the language is examined, so "vMix" is returned even for a code that is not in
    // the list. These names have no rows of their own in kRows; without this step they would come
    // back empty, just like texts that have no translation. A row added for one of them would
    // never be reached while the name stays in kKept.
    for (const char *kept : kKept) {
        // Compares the whole text and respects case. "OBS Studio" matches, but "Controls OBS
        // Studio" does not and goes on to its own row, whose translations contain the name
        // themselves. QLatin1String wraps the literal without allocating a QString. It also reads
        // each byte as one character, so a kept name with characters outside ASCII would not match
        // here if stored as UTF-8.
        if (english == QLatin1String(kept))
            return english;
    }
    // The code must match exactly: "pt" gives 8 and "zh_CN" gives 10, while "pt_BR", "zh", "zh-CN"
    // and "DE" all give -1. No attempt is made to cut a longer locale name down to its language,
    // so the caller has to pass one of the codes from languages().
    const int column = languages().indexOf(language);
    // Has to come before the column is used, since -1 as an index would read in front of the texts
    // array. No upper check is needed, because languages() has exactly kLanguageCount entries and
    // the highest index it can give is 11. Leaving at this point also means that a call with an
    // unknown language does not cause the index below to be built.
    if (column < 0)
        return {};
    // Initialised once, when control first gets here, and kept until the program ends. C++ makes
    // other threads wait while the first one runs the initialiser, and the hash is const
    // afterwards, so lookups need no lock of their own. Without "static" every call would convert
    // and insert all the English texts again, which costs more than searching the rows one by one.
    static const QHash<QString, const Row *> rows = [] {
        // Maps to pointers into kRows and not to copies of the rows. This is sound because kRows
        // has static storage and is never changed, so the pointers outlive every lookup. Only the
        // English keys are turned into QStrings here; a translation is converted when somebody
        // asks for it, which keeps the texts of unused languages out of the hash.
        QHash<QString, const Row *> byEnglish;
        // The reference is essential, because the address of the row is stored. With a plain
        // "const Row row" each pointer would refer to a loop copy that is gone after its
        // iteration. QHash::insert() replaces the value of a key that is already present, so if
        // two rows had the same English text the later one would win without any warning, and the
        // earlier translations could not be reached.
        for (const Row &row : kRows)
            byEnglish.insert(QString::fromUtf8(row.english), &row);
        // The filled hash becomes the initial value of the const variable outside. That is why a
        // lambda is called on the spot: insert() cannot be used on a const hash, so the filling is
        // done on a local one that can still be changed, and no later code can alter the result.
        return byEnglish;
    }();
    // For a key that is absent, value() returns a default-constructed value, which for a pointer
    // is null, and it adds nothing to the hash. A text that differs only in case, such as "back"
    // for "Back", or that has an extra space, ends up here as null too.
    const Row *row = rows.value(english);
    // The row must be tested before it is dereferenced, as a text without a row is an ordinary
    // case. For "fr" and "Delay" the column is 3 and the result is "Délai". The cells are decoded
    // as UTF-8, so the compiler has to store the literals in that encoding; read as Latin-1, the
    // "é" would turn into two wrong characters. A null cell in a row that is too short also yields
    // a null QString, which the caller cannot tell from an unknown text.
    return row ? QString::fromUtf8(row->texts[column]) : QString();
}
