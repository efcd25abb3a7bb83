<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>CacheWarning</name>
    <message>
        <source>page cache %1 cannot be made there%2; running without cache</source>
        <translation>ページキャッシュ %1 をそこに作れません%2。キャッシュなしで実行します</translation>
    </message>
    <message>
        <source>page cache %1 cannot be opened for writing%2; running without cache</source>
        <translation>ページキャッシュ %1 を書き込み用に開けません%2。キャッシュなしで実行します</translation>
    </message>
    <message>
        <source>page cache %1 is another program&apos;s database%2; left as it is, running without cache</source>
        <translation>ページキャッシュ %1 は別のプログラムのデータベースです%2。そのままにして、キャッシュなしで実行します</translation>
    </message>
    <message>
        <source>page cache %1 is damaged or no SQLite file and cannot be replaced%2; running without cache</source>
        <translation>ページキャッシュ %1 は壊れているか SQLite のファイルではなく、置き換えられません%2。キャッシュなしで実行します</translation>
    </message>
    <message>
        <source>page cache %1 could not be read%2; pages fetched instead</source>
        <translation>ページキャッシュ %1 を読めませんでした%2。ページを取得し直します</translation>
    </message>
    <message>
        <source>page cache %1 could not be written%2; some pages not kept</source>
        <translation>ページキャッシュ %1 に書き込めませんでした%2。一部のページは保存されません</translation>
    </message>
    <message>
        <source>page cache %1 is damaged or no SQLite file%2; set aside as %3, a new one made</source>
        <translation>ページキャッシュ %1 は壊れているか SQLite のファイルではありません%2。%3 に退避し、新しく作りました</translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>bad address</source>
        <translation>不正なアドレス</translation>
    </message>
    <message>
        <source>look-up failed</source>
        <translation>名前解決に失敗</translation>
    </message>
    <message>
        <source>connection failed</source>
        <translation>接続に失敗</translation>
    </message>
    <message>
        <source>TLS handshake failed</source>
        <translation>TLS ハンドシェイクに失敗</translation>
    </message>
    <message>
        <source>certificate not trusted</source>
        <translation>証明書を信頼できない</translation>
    </message>
    <message>
        <source>certificate refused</source>
        <translation>証明書が拒否された</translation>
    </message>
    <message>
        <source>certificate expired</source>
        <translation>証明書の期限切れ</translation>
    </message>
    <message>
        <source>certificate not yet valid</source>
        <translation>証明書がまだ有効でない</translation>
    </message>
    <message>
        <source>certificate for another name</source>
        <translation>証明書のホスト名が違う</translation>
    </message>
    <message>
        <source>CA file unreadable</source>
        <translation>CA ファイルを読めない</translation>
    </message>
    <message>
        <source>proxy failed</source>
        <translation>プロキシに失敗</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>タイムアウト</translation>
    </message>
    <message>
        <source>answer cut short</source>
        <translation>応答が途中で切れた</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>exchange failed</source>
        <translation>通信に失敗</translation>
    </message>
    <message>
        <source>not an http or https address</source>
        <translation>http・https のアドレスではない</translation>
    </message>
    <message>
        <source>bad answer</source>
        <translation>不正な応答</translation>
    </message>
    <message>
        <source>redirection not followed</source>
        <translation>リダイレクトをたどれない</translation>
    </message>
    <message>
        <source>too many redirections</source>
        <translation>リダイレクトが多すぎる</translation>
    </message>
</context>
<context>
    <name>Placeholders</name>
    <message>
        <source>http://www.example.com/</source>
        <translation>http://www.example.com/</translation>
    </message>
    <message>
        <source>www.example.com</source>
        <translation>www.example.com</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>HTTP/1.1 200 OK</source>
        <translation>HTTP/1.1 200 OK</translation>
    </message>
    <message>
        <source>text/html</source>
        <translation>text/html</translation>
    </message>
    <message>
        <source>EUC-JP</source>
        <translation>EUC-JP</translation>
    </message>
    <message>
        <source>Example Site</source>
        <translation>例示用のサイト</translation>
    </message>
    <message>
        <source>Reserved for examples in documents.</source>
        <translation>例示用に予約された、誰でも使えるドメインです。</translation>
    </message>
    <message>
        <source>http://www.example.com/card.png</source>
        <translation>http://www.example.com/card.png</translation>
    </message>
    <message>
        <source>Example domains</source>
        <translation>例示用ドメイン</translation>
    </message>
</context>
<context>
    <name>info::TInfoForm</name>
    <message>
        <source>A tool that makes HTML link tags from web addresses</source>
        <translation>WebアドレスからHTMLリンクタグを作るツール</translation>
    </message>
    <message>
        <source>About Tagloom</source>
        <translation>Tagloom について</translation>
    </message>
    <message>
        <source>The program, its links and the figures of the system</source>
        <translation>プログラム、リンク、システムの情報</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>アイコン</translation>
    </message>
    <message>
        <source>The program&apos;s icon</source>
        <translation>プログラムのアイコン</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
    <message>
        <source>What the program does</source>
        <translation>プログラムの働き</translation>
    </message>
    <message>
        <source>Program file</source>
        <translation>プログラムファイル</translation>
    </message>
    <message>
        <source>Click to show the program file&apos;s properties</source>
        <translation>クリックでプログラムファイルのプロパティを表示</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
    <message>
        <source>The program&apos;s version</source>
        <translation>プログラムのバージョン</translation>
    </message>
    <message>
        <source>Build environment</source>
        <translation>開発環境</translation>
    </message>
    <message>
        <source>What the program was built with</source>
        <translation>プログラムを作った環境</translation>
    </message>
    <message>
        <source>Thanks</source>
        <translation>謝辞</translation>
    </message>
    <message>
        <source>Thanks of the maker</source>
        <translation>作者からの謝辞</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>ホームページ</translation>
    </message>
    <message>
        <source>Click to open the maker&apos;s home page</source>
        <translation>クリックで作者のホームページを開く</translation>
    </message>
    <message>
        <source>Handle</source>
        <translation>ハンドル</translation>
    </message>
    <message>
        <source>Click to search the web for the maker&apos;s handle</source>
        <translation>クリックで作者のハンドルを Web 検索</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>メール</translation>
    </message>
    <message>
        <source>Click to write to the maker</source>
        <translation>クリックで作者にメールを書く</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>フォルダを開く</translation>
    </message>
    <message>
        <source>Open the folder the program is in</source>
        <translation>プログラムのあるフォルダを開く</translation>
    </message>
    <message>
        <source>Desktop shortcut</source>
        <translation>デスクトップのショートカット</translation>
    </message>
    <message>
        <source>Create a shortcut to the program on the desktop</source>
        <translation>デスクトップにプログラムのショートカットを作る</translation>
    </message>
    <message>
        <source>Startup shortcut</source>
        <translation>スタートアップのショートカット</translation>
    </message>
    <message>
        <source>Create a shortcut that starts the program at log-in</source>
        <translation>ログイン時にプログラムを起動するショートカットを作る</translation>
    </message>
    <message>
        <source>Open startup folder</source>
        <translation>スタートアップフォルダを開く</translation>
    </message>
    <message>
        <source>Open the folder of the programs started at log-in</source>
        <translation>ログイン時に起動するプログラムのフォルダを開く</translation>
    </message>
    <message>
        <source>Send-to shortcut</source>
        <translation>送るのショートカット</translation>
    </message>
    <message>
        <source>Create a shortcut in the send-to folder</source>
        <translation>送るフォルダにショートカットを作る</translation>
    </message>
    <message>
        <source>Open send-to folder</source>
        <translation>送るフォルダを開く</translation>
    </message>
    <message>
        <source>Open the send-to folder</source>
        <translation>送るフォルダを開く</translation>
    </message>
    <message>
        <source>System information</source>
        <translation>システム情報</translation>
    </message>
    <message>
        <source>Heading of the system&apos;s figures</source>
        <translation>システムの数値の見出し</translation>
    </message>
    <message>
        <source>Operating system</source>
        <translation>オペレーティングシステム</translation>
    </message>
    <message>
        <source>The operating system and its version</source>
        <translation>オペレーティングシステムとそのバージョン</translation>
    </message>
    <message>
        <source>Physical memory</source>
        <translation>物理メモリ</translation>
    </message>
    <message>
        <source>Free and total physical memory</source>
        <translation>物理メモリの空きと合計</translation>
    </message>
    <message>
        <source>Paging file</source>
        <translation>ページングファイル</translation>
    </message>
    <message>
        <source>Free and total paging file</source>
        <translation>ページングファイルの空きと合計</translation>
    </message>
    <message>
        <source>Virtual memory</source>
        <translation>仮想メモリ</translation>
    </message>
    <message>
        <source>Free and total virtual memory</source>
        <translation>仮想メモリの空きと合計</translation>
    </message>
    <message>
        <source>Process information</source>
        <translation>プロセス情報</translation>
    </message>
    <message>
        <source>Heading of the program&apos;s own figures</source>
        <translation>プログラム自身の数値の見出し</translation>
    </message>
    <message>
        <source>Memory usage</source>
        <translation>メモリ使用量</translation>
    </message>
    <message>
        <source>Memory the program uses now and at most</source>
        <translation>プログラムが使うメモリの現在値と最大値</translation>
    </message>
    <message>
        <source>Page faults</source>
        <translation>ページフォールト</translation>
    </message>
    <message>
        <source>Page faults of the program</source>
        <translation>プログラムのページフォールト数</translation>
    </message>
    <message>
        <source>Paging file usage</source>
        <translation>ページングファイル使用量</translation>
    </message>
    <message>
        <source>Paging file the program uses now and at most</source>
        <translation>プログラムが使うページングファイルの現在値と最大値</translation>
    </message>
    <message>
        <source>Paged pool usage</source>
        <translation>ページプール使用量</translation>
    </message>
    <message>
        <source>Paged pool the program uses now and at most</source>
        <translation>プログラムが使うページプールの現在値と最大値</translation>
    </message>
    <message>
        <source>Non-paged pool usage</source>
        <translation>非ページプール使用量</translation>
    </message>
    <message>
        <source>Non-paged pool the program uses now and at most</source>
        <translation>プログラムが使う非ページプールの現在値と最大値</translation>
    </message>
    <message>
        <source>Process time</source>
        <translation>プロセス時間</translation>
    </message>
    <message>
        <source>Kernel, user and elapsed time of the program</source>
        <translation>プログラムのカーネル時間、ユーザー時間、経過時間</translation>
    </message>
</context>
<context>
    <name>tagloom::TMainForm</name>
    <message>
        <source>Web addresses are taken from the clipboard (if there are any) and converted,<byte value="xd"/>
and the clipboard is overwritten.<byte value="xd"/>
<byte value="xd"/>
This connects to the Internet.<byte value="xd"/>
Is that all right?</source>
        <translation>(もしあれば)クリップボードから URL を取得して、変換して<byte value="xd"/>
クリップボードを上書きします。<byte value="xd"/>
<byte value="xd"/>
このとき、インターネットに接続します。<byte value="xd"/>
問題ありませんか？</translation>
    </message>
    <message>
        <source>Cannot write to %1</source>
        <translation>%1 に書き込めません</translation>
    </message>
    <message>
        <source>Show version information</source>
        <translation>バージョン情報表示</translation>
    </message>
    <message>
        <source>End the program</source>
        <translation>プログラム終了</translation>
    </message>
    <message>
        <source>Make link tags</source>
        <translation>リングタグ作成</translation>
    </message>
    <message>
        <source>Output formats (placeholders below)</source>
        <translation>取得データの出力フォーマット(タグは下)</translation>
    </message>
    <message>
        <source>※ #URL# if none</source>
        <translation>※なければ #URL# で代用</translation>
    </message>
    <message>
        <source>Date at the end</source>
        <translation>タグ作成日付(後ろに付加)</translation>
    </message>
    <message>
        <source>Omit</source>
        <translation>しない</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>ページ</translation>
    </message>
    <message>
        <source>The BUILD and CONFIG pages</source>
        <translation>BUILD ページと CONFIG ページ</translation>
    </message>
    <message>
        <source>BUILD page</source>
        <translation>BUILD ページ</translation>
    </message>
    <message>
        <source>Addresses, the run and its result</source>
        <translation>アドレス、実行とその結果</translation>
    </message>
    <message>
        <source>Address and result boxes</source>
        <translation>アドレス欄と結果欄</translation>
    </message>
    <message>
        <source>Drag the bar to share the room between the two boxes</source>
        <translation>境目をドラッグして二つの欄の広さを変える</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>結果</translation>
    </message>
    <message>
        <source>One output line for every address</source>
        <translation>アドレスごとに一行の出力</translation>
    </message>
    <message>
        <source>Run controls</source>
        <translation>実行の操作</translation>
    </message>
    <message>
        <source>The Build button, the format and the options of the run</source>
        <translation>作成ボタン、フォーマット、実行の設定</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>フォーマット</translation>
    </message>
    <message>
        <source>The template a run uses</source>
        <translation>実行に使うフォーマット</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>進行状況</translation>
    </message>
    <message>
        <source>Progress of the run</source>
        <translation>実行の進み具合</translation>
    </message>
    <message>
        <source>Lines done of lines given; after a run, how many failed</source>
        <translation>済んだ行数と全行数。実行後は失敗した行数</translation>
    </message>
    <message>
        <source>Build</source>
        <translation>作成</translation>
    </message>
    <message>
        <source>Makes a link tag for every address; during a run, stops it</source>
        <translation>アドレスごとにリンクタグを作る。実行中は中止する</translation>
    </message>
    <message>
        <source>Format 1</source>
        <translation>フォーマット 1</translation>
    </message>
    <message>
        <source>Use template 1</source>
        <translation>フォーマット 1 を使う</translation>
    </message>
    <message>
        <source>Format 2</source>
        <translation>フォーマット 2</translation>
    </message>
    <message>
        <source>Use template 2</source>
        <translation>フォーマット 2 を使う</translation>
    </message>
    <message>
        <source>Format 3</source>
        <translation>フォーマット 3</translation>
    </message>
    <message>
        <source>Use template 3</source>
        <translation>フォーマット 3 を使う</translation>
    </message>
    <message>
        <source>Format 4</source>
        <translation>フォーマット 4</translation>
    </message>
    <message>
        <source>Use template 4</source>
        <translation>フォーマット 4 を使う</translation>
    </message>
    <message>
        <source>Don&apos;t ask</source>
        <translation>確認しない</translation>
    </message>
    <message>
        <source>Start the run without the confirmation box</source>
        <translation>確認の問い合わせなしに実行する</translation>
    </message>
    <message>
        <source>Don&apos;t paste</source>
        <translation>貼り付けない</translation>
    </message>
    <message>
        <source>Keep the address box instead of taking the clipboard&apos;s text</source>
        <translation>クリップボードの文字列を取らずにアドレス欄をそのまま使う</translation>
    </message>
    <message>
        <source>Addresses</source>
        <translation>アドレス</translation>
    </message>
    <message>
        <source>The address box and its buttons</source>
        <translation>アドレス欄とそのボタン</translation>
    </message>
    <message>
        <source>Address buttons</source>
        <translation>アドレス欄のボタン</translation>
    </message>
    <message>
        <source>Select or clear the address box</source>
        <translation>アドレス欄の全選択と消去</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>すべて選択</translation>
    </message>
    <message>
        <source>Select every address</source>
        <translation>すべてのアドレスを選択する</translation>
    </message>
    <message>
        <source>Clear all</source>
        <translation>すべて消去</translation>
    </message>
    <message>
        <source>Empty the address box</source>
        <translation>アドレス欄を空にする</translation>
    </message>
    <message>
        <source>Web addresses, one a line</source>
        <translation>Web アドレス、一行に一つ</translation>
    </message>
    <message>
        <source>CONFIG page</source>
        <translation>CONFIG ページ</translation>
    </message>
    <message>
        <source>The templates, the date and the placeholders</source>
        <translation>フォーマット、日付、タグの一覧</translation>
    </message>
    <message>
        <source>Output formats</source>
        <translation>出力フォーマット</translation>
    </message>
    <message>
        <source>Heading of the templates</source>
        <translation>フォーマットの見出し</translation>
    </message>
    <message>
        <source>Title stand-in</source>
        <translation>タイトルの代用</translation>
    </message>
    <message>
        <source>Without a title, the address stands in</source>
        <translation>タイトルがなければアドレスで代用</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>Heading of the date options</source>
        <translation>日付の設定の見出し</translation>
    </message>
    <message>
        <source>Date format</source>
        <translation>日付の書式</translation>
    </message>
    <message>
        <source>How the date is written, such as YYYY/MM/DD</source>
        <translation>日付の書き方(YYYY/MM/DD など)</translation>
    </message>
    <message>
        <source>No date</source>
        <translation>日付なし</translation>
    </message>
    <message>
        <source>Append no date</source>
        <translation>日付を付けない</translation>
    </message>
    <message>
        <source>Fetch every page again</source>
        <translation>すべて取得し直す</translation>
    </message>
    <message>
        <source>Ask every server again, also for pages kept from earlier runs</source>
        <translation>前回までに取得したページも、すべてサーバーに問い合わせ直す</translation>
    </message>
    <message>
        <source>Before the date</source>
        <translation>日付の前</translation>
    </message>
    <message>
        <source>Text written before the date</source>
        <translation>日付の前に書く文字列</translation>
    </message>
    <message>
        <source>After the date</source>
        <translation>日付の後</translation>
    </message>
    <message>
        <source>Text written after the date</source>
        <translation>日付の後に書く文字列</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Template %1</source>
        <translation>フォーマット %1</translation>
    </message>
    <message>
        <source>The template of format %1, with placeholders</source>
        <translation>タグを含むフォーマット %1</translation>
    </message>
    <message>
        <source>Number of the template field</source>
        <translation>フォーマット欄の番号</translation>
    </message>
    <message>
        <source>A placeholder and an example of its value</source>
        <translation>タグとその値の例</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>中止</translation>
    </message>
    <message numerus="yes">
        <source>%n failed</source>
        <translation>
            <numerusform>%n 件失敗</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>ほか %n 件</numerusform>
        </translation>
    </message>
    <message>
        <source>Failed lines</source>
        <translation>失敗した行</translation>
    </message>
    <message>
        <source>Each failed address with the reason</source>
        <translation>失敗したアドレスとその理由</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Copy the list to the clipboard</source>
        <translation>一覧をクリップボードにコピーする</translation>
    </message>
</context>
</TS>
