#include "QuillmereOwner.h"

#include "Common/ImportExportKey/CKeyFileImport.h"
#include "Common/ImportExportKey/CPrivateKeyManager.h"
#include "ServiceModules.h"
#include "UpperHooks.h"
#include "connectors/Box/CBoxClient.h"
#include "connectors/Box/CBoxWrapper.h"
#include "connectors/ConnectorArchiveClasses.h"
#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/Dropbox/CDropboxWrapper.h"
#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "connectors/OneDrive/COneDriveClient.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "core/AppDataBase.h"
#include "core/CDatabaseWrapper.h"
#include "core/CFileObject.h"
#include "core/CStoreText.h"
#include "core/CMostRecentTouch.h"
#include "core/CPathManager.h"
#include "core/CScreenLocker.h"
#include "core/CStorageSpaceManager.h"
#include "core/CListingSorter.h"
#include "core/DES_Crypt.h"
#include "core/CoreArchiveClasses.h"
#include "core/ReachabilityAutoChecker.h"
#include "core/ShellHooks.h"
#include "core/UIImageExtension.h"
#include "connectors/iCloud/QViCloudDrive.h"
#include "local/CReaderKind.h"
#include "local/TARNOpenIn.h"
#include "media/IMAssetExportCommunication.h"
#include "media/IMAssetExporter.h"
#include "media/IMMusicPlayerController.h"
#include "media/MPMediaItemArtwork.h"
#include "media/MPMediaLibrary.h"
#include "media/PHImageManager.h"
#include "media/PHPhotoLibrary.h"
#include "media/PhotoAlbumHelper.h"
#include "media/SongPlayController.h"
#include "media/TarnAVPlayer.h"
#include "connectors/Http/CCloudListingGuard.h"
#include "platform/services/ArchiveClassRegistry.h"
#include "platform/imaging/PdfOpening.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/ContainerRoot.h"
#include "platform/services/HttpClient.h"
#include "platform/services/Keychain.h"
#include "platform/services/Reachability.h"
#include "platform/services/DateFormatterCache.h"
#include "platform/services/Device.h"
#include "platform/services/LAContext.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/URLCache.h"
#include "platform/services/UbiquitousKeyValueStore.h"
#include "platform/services/UbiquityContainer.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/AVAudioSession.h"
#include "platform/ui/AdNetwork.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/LibraryAuthorization.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/MPNowPlayingInfoCenter.h"
#include "platform/ui/PdfThumbnailCache.h"
#include "platform/ui/PdfThumbnailQueue.h"
#include "platform/ui/QLPreviewController.h"
#include "platform/ui/SLComposeViewController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "platform/ui/UINavigationBarAppearance.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "promotion/AppOpenAdManager.h"
#include "promotion/CMusicSharingManager.h"
#include "promotion/CustomAdMobBannerNew.h"
#include "promotion/CustomAdMobBannerPresented.h"
#include "promotion/Obj_StoreProduct_Caller.h"
#include "promotion/P_InterstitialMgr.h"
#include "promotion/TARNSharing.h"
#include "promotion/TARNTarnwellAppsView.h"
#include "promotion/V_loadCheck.h"
#include "remote/CCloudBrowserFactory.h"
#include "remote/CFileTableViewController.h"
#include "remote/CTaskTabVarViewController.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCloudSignInFlow.h"
#include "shell/CGoogleAuthorizationFlow.h"
#include "shell/COneDriveClientFactory.h"
#include "shell/COpenURLHandler.h"
#include "shell/CSettingViewController.h"
#include "shell/CThemeSettingViewController.h"
#include "shell/TARNTutorialView.h"
#include "transfer/CFTPProgressConfig.h"
#include "transfer/CFTPSConfig.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CSFTPConfig.h"
#include "transfer/CSFTPSessionPool.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CServiceModule.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CWrapperObject.h"
#include "transfer/TaskFileRemover.h"
#include "transfer/QueueChangeLog.h"
#include "transfer/TaskFileWriter.h"
#include "transfer/ParseListLine.h"
#include "transfer/TaskArchiveClasses.h"

QuillmereOwner::QuillmereOwner() { installPlatformServices(); }

void QuillmereOwner::installApplication() {
    installStores();
    installTaskCenter();
    installServiceModules();
    installScreens();
    installHooks();
    // The owner is whole: an object no line above declared is an error from
    // now on (a debug build stops at it).
    owner_.closeDeclarations();
}

void QuillmereOwner::installPlatformServices() {
    // The container's folders and the network settings, chosen first.
    owner_.declare<platform::Container::Place>();
    owner_.declare<platform::OwnedFolder::Kept>();
    owner_.declare<platform::ContainerRoot::Kept>();
    owner_.declare<platform::HttpClient::SharedSettings>();
    // The classes of the stored records (registered with the stores below):
    // ended last, as anything may still write a record while it ends.
    owner_.declare<platform::ArchiveClassRegistry::Table>();
    // The device's stand-ins, made on first use; the notification centre
    // and the defaults outlive every object that observes or reads them.
    owner_.declare<platform::Bundle>();
    owner_.declare<platform::Device>();
    owner_.declare<platform::NotificationCenter>();
    owner_.declare<platform::UserDefaults>();
    owner_.declare<platform::DateFormatterCache>();
    owner_.declare<platform::URLCache::SharedURLCache>();
    owner_.declare<platform::UbiquitousKeyValueStore>();
    owner_.declare<platform::UbiquityContainer::Requests>();
    owner_.declare<platform::Reachability::NetworkState>();
    owner_.declare<platform::Keychain::FileLock>();
    owner_.declare<platform::LAContext::LAContextState>();
    owner_.declare<platform::LibraryAuthorization::Libraries>();
    owner_.declare<platform::AdNetwork>();
    owner_.declare<platform::MFMailComposeViewController::CanSendMailSetting>();
    owner_.declare<platform::UIViewAnimation::InFlight>();
    owner_.declare<platform::AVAudioSession>();
    owner_.declare<platform::MPNowPlayingInfoCenter>();
    owner_.declare<platform::QLPreviewController::PreviewAnswers>();
    owner_.declare<platform::UIDocumentInteractionController::OpenInApplications>();
    owner_.declare<platform::SLComposeViewController::ComposeAvailability>();
    owner_.declare<platform::UIPrintInteractionController::PrintSheetHolder>();
    owner_.declare<platform::PdfOpening::Pending>();
    owner_.declare<platform::PdfThumbnailCache>();
    owner_.declare<platform::PdfThumbnailQueue>();
    // The screen's state: the key window, the dialogs on it, the bar look,
    // focus passing between fields, rotation requests.
    owner_.declare<platform::UIWindow::KeyWindow>();
    owner_.declare<platform::DialogView::Layer>();
    owner_.declare<platform::UINavigationBarAppearance::Proxy>();
    owner_.declare<platform::UITextField::FocusHandover>();
    owner_.declare<platform::UIViewController::RotationAttempts>();
    // The screens' interface files, registered by each screen when first
    // made, and the delegate classes the application may launch.
    owner_.declare<platform::InterfaceFile::Registry>();
    owner_.declare<platform::UIApplication::DelegateClasses>();
    // The application, with its delegate: ended after every object below.
    owner_.declare<platform::UIApplication>();
    // The thumbnail threads, for the file records of every screen.
    CFileObject::thumbnailPool();
    owner_.declare<UIImageExtension::DrawingCacheHolder>();
    owner_.declare<CListingSorter>();
    owner_.declare<ReachabilityAutoChecker>();
    owner_.declare<ShellHooks::IdleTimerState>();
}

void QuillmereOwner::installStores() {
    // The key text of the stored secrets, and how many did not decipher.
    owner_.declare<DES_Crypt::KeyTextSetting>();
    owner_.declare<CStoreText::DecipherFailures>();
    // The two SQLite stores' connections.
    owner_.declare<AppDataBase::HeldConnection>();
    owner_.declare<CDatabaseWrapper::SharedConnection>();
    // The classes of the stored records, layer by layer, before any store
    // reads its file: the only place a run registers them.
    registerCoreArchiveClasses();
    registerTaskArchiveClasses();
    registerConnectorArchiveClasses();
    CPathManager::sharedPathManager();
    CPrivateKeyManager::sharedKeyManager();
    CKeyFileImport::shareKeyImport();
    CMostRecentTouch::sharedRecent();
    CScreenLocker::sharedLocker();
    CStorageSpaceManager::sharedSpaceManager();
}

void QuillmereOwner::installTaskCenter() {
    // What each service is (filled in group 4), asked by the task centre
    // until its end.
    owner_.declare<CServiceModule::Table>();
    owner_.declare<ListEntryLimit>();
    owner_.declare<CFTPProgressConfig::StallSetting>();
    owner_.declare<CSFTPConfig::TimeoutsSetting>();
    owner_.declare<CFTPSConfig::TrustStoreFileSetting>();
    owner_.declare<CFTPSConfig::TrustStoreCache>();
    owner_.declare<CSFTPConfig::KnownHostsLock>();
    owner_.declare<CSFTPSessionPool::LimitsSetting>();
    owner_.declare<CWrapperObject::Registry>();
    // Deletes the files of ended tasks; ends after the task centre.
    owner_.declare<TaskFileRemover>();
    // Writes the task files of long requests; ends after the task centre.
    owner_.declare<TaskFileWriter>();
    // Keeps the changes made to the queue; ends after the task centre.
    owner_.declare<QueueChangeLog>();
    CTaskCenter::sharedTaskCenter();
}

std::vector<QuillmereOwner::ServiceModule> QuillmereOwner::serviceModules() {
    // Each service's client, then its connector.
    return {
        [](platform::InstanceOwner&) { CFTPWrapper::shareFTPWrapper(); },
        [](platform::InstanceOwner&) { CFTPSWrapper::shareFTPSWrapper(); },
        [](platform::InstanceOwner&) { CSFTPWrapper::shareSFTPWrapper(); },
        [](platform::InstanceOwner&) {
            CDropboxClient::shared();
            CDropboxWrapper::shareDropBox();
        },
        [](platform::InstanceOwner&) {
            CBoxClient::shared();
            CBoxWrapper::shareBox();
        },
        [](platform::InstanceOwner&) {
            CGoogleDriveClient::shared();
            CGoogleDriveWrapper::shareGoogleDrive();
        },
        [](platform::InstanceOwner& owner) {
            COneDriveClient::shared();
            owner.declare<CSkyDriveWrapper::State>();
            CSkyDriveWrapper::shareSkyDrive();
        },
        [](platform::InstanceOwner&) { CWebsiteDownloadWrapper::sharedWebDownloader(); },
        [](platform::InstanceOwner& owner) { owner.declare<QViCloudDrive>(); },
    };
}

void QuillmereOwner::installServiceModules() {
    // What each service is (its task factory, connector maker, browser
    // maker), then its client and connector in order.
    owner_.declare<CCloudListingGuard::SharedLimits>();
    owner_.declare<CCloudBrowserFactory::Makers>();
    ::installServiceModules();
    for (const auto& module : serviceModules()) module(owner_);
}

void QuillmereOwner::installScreens() {
    // The shell: the alert register and the progress screen now; the
    // settings screen when first shown.
    CAlertViewManager::sharedInstance();
    CTaskTabVarViewController::sharedProgress();
    owner_.declare<CAppDelegate::URLCacheChosen>();
    owner_.declare<COneDriveClientFactory::ShownScreen>();
    owner_.declare<CGoogleAuthorizationFlow::AuthorizeURLSetting>();
    owner_.declare<CFileTableViewController::SortOffMainSetting>();
    owner_.declare<CCloudSignInFlow::SignInObservers>();
    owner_.declare<COpenURLHandler::PendingFlow>();
    owner_.declare<TARNTutorialView::Shown>();
    owner_.declare<CThemeSettingViewController::PresetBackgrounds>();
    owner_.declare<CSettingViewController>();
    owner_.declare<CSettingViewController::InstalledServices>();
    // Files: the viewer kinds and the hand-over to another application.
    owner_.declare<CReaderKind::Table>();
    owner_.declare<TARNOpenIn::CurrentOpenIn>();
    // Music and photos: the device's libraries, then what plays and exports.
    owner_.declare<PHPhotoLibrary>();
    owner_.declare<MPMediaItemArtwork::KeptPictures>();
    owner_.declare<MPMediaLibrary>();
    owner_.declare<PHImageManager>();
    owner_.declare<PhotoAlbumHelper>();
    owner_.declare<TarnAVPlayer>();
    owner_.declare<SongPlayController>();
    owner_.declare<IMMusicPlayerController>();
    owner_.declare<IMAssetExportCommunication>();
    owner_.declare<IMAssetExporter::LastSourceType>();
    // Promotion: the advertisements, the store and the sharing panels.
    owner_.declare<CustomAdMobBannerNew>();
    owner_.declare<CustomAdMobBannerPresented>();
    owner_.declare<P_InterstitialMgr>();
    owner_.declare<AppOpenAdManager>();
    owner_.declare<Obj_StoreProduct_Caller>();
    owner_.declare<TARNSharing>();
    owner_.declare<CMusicSharingManager>();
    owner_.declare<TARNTarnwellAppsView::KeptAppsView>();
    owner_.declare<V_loadCheck::KeptLoadCheck>();
}

void QuillmereOwner::installHooks() { installUpperHooks(); }
